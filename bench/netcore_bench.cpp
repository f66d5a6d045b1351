// Reading a large summary answer, and the rule for new entries on long lists
// with real history files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <list>
#include <random>
#include <string>

#include "core/notified_history.h"
#include "core/tag_parser.h"
#include "core/text.h"
#include "core/xml_result.h"

namespace {

// A summary of about `bytes` bytes of UTF-8, laid out as a server writes it:
// line breaks and tab indentation, entities and Hangul in the texts.
std::wstring MakeSummary(size_t bytes) {
  std::wstring text = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<summary>\r\n\t<mail>\r\n";
  size_t utf8Size = text.size();
  for (int id = 1; utf8Size < bytes; ++id) {
    const std::wstring entry = text::Format(
        L"\t\t<entry><id>%d</id><from>Kim &lt;kim@example.com&gt;</from>"
        L"<subject>Weekly report &amp; minutes \uBCA8\uD0C0\uB85C %d</subject></entry>\r\n",
        id, id);
    utf8Size += text::WideToUtf8(entry).size();
    text += entry;
  }
  return text + L"\t</mail>\r\n</summary>\r\n";
}

int64_t Utf8Size(const std::wstring& text) { return static_cast<int64_t>(text::WideToUtf8(text).size()); }

void BM_ReadSummary(benchmark::State& state) {
  const std::wstring answer = MakeSummary(static_cast<size_t>(state.range(0)));
  size_t entries = 0;
  for (auto _ : state) {
    CXmlResult result;
    benchmark::DoNotOptimize(result.ReadSummary(answer, L""));
    entries = result.m_listMail.size();
  }
  state.SetBytesProcessed(state.iterations() * Utf8Size(answer));
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ReadSummary)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State& state) {
  const std::wstring answer = MakeSummary(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CTagDocument document;
    benchmark::DoNotOptimize(document.Parse(answer));
  }
  state.SetBytesProcessed(state.iterations() * Utf8Size(answer));
}
BENCHMARK(BM_Parse)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

class HistoryFolder {
 public:
  HistoryFolder() {
    std::random_device random;
    m_path = std::filesystem::temp_directory_path() / ("devoviza-bench-" + std::to_string(random()));
    std::filesystem::create_directories(m_path);
  }
  ~HistoryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  std::wstring Path() const { return m_path.wstring(); }

 private:
  std::filesystem::path m_path;
};

std::list<CXmlResult::CMailInfo> MakeMails(int count, int firstId) {
  std::list<CXmlResult::CMailInfo> mails;
  for (int i = 0; i < count; ++i) mails.push_back(CXmlResult::CMailInfo{std::to_wstring(firstId + i), L"f", L"s"});
  return mails;
}

// Nothing new: the file is read and every identifier looked up; no write.
void BM_RuleNothingNew(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  HistoryFolder folder;
  CNotifiedHistory history(folder.Path(), L"kim@example.com");
  std::list<CXmlResult::CMailInfo> seed = MakeMails(count, 1);
  history.CollectMail(seed);
  for (auto _ : state) {
    state.PauseTiming();
    std::list<CXmlResult::CMailInfo> mails = MakeMails(count, 1);
    state.ResumeTiming();
    if (history.CollectMail(mails).m_nNew != 0) state.SkipWithError("unexpected new entries");
  }
  state.SetComplexityN(count);
}
BENCHMARK(BM_RuleNothingNew)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One new entry at the end: read, look up, and rewrite the whole file.
void BM_RuleOneNew(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  HistoryFolder folder;
  CNotifiedHistory history(folder.Path(), L"kim@example.com");
  int first = 1;
  std::list<CXmlResult::CMailInfo> seed = MakeMails(count, first);
  history.CollectMail(seed);
  for (auto _ : state) {
    // The window moves by one: one identifier drops out, one arrives.
    state.PauseTiming();
    std::list<CXmlResult::CMailInfo> mails = MakeMails(count, ++first);
    state.ResumeTiming();
    if (history.CollectMail(mails).m_nNew != 1) state.SkipWithError("expected one new entry");
  }
  state.SetComplexityN(count);
}
BENCHMARK(BM_RuleOneNew)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
