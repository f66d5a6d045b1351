// Reads STRINGTABLE entries from the .rc files that app.rc includes: ids by
// name through resource.h, the language from each file's LANGUAGE statement.
#include "common/res_text.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/text.h"

namespace restext {
namespace {

// DEVOVIZA_RES_DIR in the environment names another copy of the folder.
std::string Folder() {
  // An empty variable counts as unset and falls back to the folder compiled in. The tables are
  // loaded once, so a change after the first successful load has no effect.
  const char* folder = std::getenv("DEVOVIZA_RES_DIR");
  return folder && *folder ? folder : DEVOVIZA_RES_DIR;
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(Folder() + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Folder() + "/" + name);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string s = bytes.str();
  // A UTF-8 byte order mark would stick to the first line and defeat the prefix tests made on it.
  if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
  return s;
}

// Also strips the carriage return that getline leaves on lines of a file read in binary mode.
std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A quoted resource string starting at s[at] == '"': C escapes, "" for a quote.
std::string Unquote(const std::string& s, size_t at) {
  std::string out;
  for (size_t i = at + 1; i < s.size(); ++i) {
    if (s[i] == '"') {
      // A doubled quote is one literal quote and a single one ends the string, so "a ""b""" yields
      // a "b" and the rest of the line is ignored.
      if (i + 1 < s.size() && s[i + 1] == '"') {
        out += '"';
        ++i;
        continue;
      }
      return out;
    }
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      // Characters without a case of their own stand for themselves, which is how an escaped
      // backslash or quote comes out.
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
      continue;
    }
    out += s[i];
  }
  throw std::runtime_error("unterminated string: " + s);
}

struct Tables {
  std::map<std::string, unsigned> ids;                               // resource.h
  std::map<std::pair<std::string, unsigned>, std::wstring> strings;  // (language, id)
};

void ReadDefines(Tables& t) {
  std::istringstream lines(ReadFile("resource.h"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string define, name, value;
    // Takes plain decimal values only, such as "#define IDS_A 101". Guards without a value,
    // hexadecimal numbers and expressions are passed over, and the digit test keeps stoul from
    // meeting text it cannot parse.
    if (words >> define >> name >> value && define == "#define" &&
        value.find_first_not_of("0123456789") == std::string::npos)
      t.ids[name] = static_cast<unsigned>(std::stoul(value));
  }
}

// The language is passed by reference through nested includes, so a LANGUAGE statement in an
// included file stays in force when reading returns to the including one.
void ReadRc(Tables& t, const std::string& name, std::string& language) {
  std::istringstream lines(ReadFile(name));
  bool inTable = false, inBlock = false;
  for (std::string raw; std::getline(lines, raw);) {
    const std::string line = Trim(raw);
    if (line.rfind("#include \"", 0) == 0) {
      // The prefix is 10 characters long, so #include "ko.rc" gives "ko.rc". Names not ending in
      // .rc, such as headers, are skipped.
      const std::string file = line.substr(10, line.find('"', 10) - 10);
      if (file.size() > 3 && file.compare(file.size() - 3, 3, ".rc") == 0) ReadRc(t, file, language);
    } else if (line.rfind("LANGUAGE ", 0) == 0) {
      language = line.find("LANG_KOREAN") != std::string::npos    ? "ko"
                 : line.find("LANG_ENGLISH") != std::string::npos ? "en"
                                                                  : "neutral";
    } else if (line == "STRINGTABLE") {
      inTable = true;
    } else if (inTable && line == "BEGIN") {
      // BEGIN counts only after STRINGTABLE, which keeps the blocks of dialogs and menus from
      // being read as strings.
      inBlock = true;
    } else if (inBlock && line == "END") {
      inTable = inBlock = false;
    } else if (inBlock && !line.empty() && line.rfind("//", 0) != 0) {
      const size_t quote = line.find('"');
      std::string id = Trim(line.substr(0, quote));
      // For a line such as IDS_A, "Text" the part before the quote trims to "IDS_A,", and the
      // comma goes before the lookup. Id and text must therefore share a line, and the id must be
      // a name known from resource.h.
      if (!id.empty() && id.back() == ',') id = Trim(id.substr(0, id.size() - 1));
      const auto found = t.ids.find(id);
      if (quote == std::string::npos || found == t.ids.end())
        throw std::runtime_error(name + ": unreadable string table line: " + line);
      t.strings[{language, found->second}] = text::Utf8ToWide(Unquote(line, quote));
    }
  }
}

const Tables& Load() {
  // Built on the first call and shared afterwards. If reading throws, the static stays
  // uninitialized and the next call tries again.
  static const Tables tables = [] {
    Tables t;
    ReadDefines(t);
    std::string language = "neutral";
    ReadRc(t, "app.rc", language);
    return t;
  }();
  return tables;
}

}  // namespace

std::wstring String(const std::string& language, unsigned id) {
  const Tables& t = Load();
  const auto found = t.strings.find({language, id});
  if (found == t.strings.end())
    throw std::runtime_error("no string " + std::to_string(id) + " for language " + language);
  return found->second;
}

std::vector<unsigned> StringIds(const std::string& language) {
  std::vector<unsigned> ids;
  // The map is sorted by language and then id, so the matching ids come out ascending without a
  // sort.
  for (const auto& [key, text] : Load().strings)
    if (key.first == language) ids.push_back(key.second);
  return ids;
}

}  // namespace restext
