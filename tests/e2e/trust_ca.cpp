// The scenarios' way to trust the simulator's test authority inside their
// Wine prefix: trust_ca add|remove FILE.der (exit 0 on success).
#include <windows.h>

#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>

#include "common/test_ca.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  std::ifstream in(argv[2], std::ios::binary);
  std::ostringstream der;
  der << in.rdbuf();
  if (!in || der.str().empty()) return 3;
  if (std::wcscmp(argv[1], L"add") == 0) return testca::Trust(der.str()) ? 0 : 1;
  if (std::wcscmp(argv[1], L"remove") == 0) return testca::Distrust(der.str()) ? 0 : 1;
  return 2;
}
