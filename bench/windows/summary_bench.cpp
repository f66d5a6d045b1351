// The work on one summary answer through the program's own handling, for 10,
// 1,000 and 25,000 entries per kind: the worker's part (read, the copy of the
// answer) and the user-interface thread's part (rule for new entries with the
// history files, composition). "first": a fresh data folder, every entry new,
// the history files written; "again": the same answer once more, nothing new.
// Prints JSON: per size the median wall and thread CPU milliseconds of the
// interface thread's part over RUNS runs, the worker's wall milliseconds, and
// the parser's heap requests per node on the largest answer (this program
// replaces operator new).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "core/notified_history.h"
#include "core/summary_outcome.h"
#include "core/tag_parser.h"
#include "core/text.h"
#include "core/xml_result.h"
#include "cpu_time.h"
#include "summary_fixture.h"
#include "ui/main_sheet.h"

namespace {

const std::wstring kUser = L"kim@example.com";

double WallMs() {
  LARGE_INTEGER frequency, counter;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&counter);
  return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct TTimes {
  std::vector<double> wall, cpu, worker;
};

bool TimeOne(const std::wstring& answer, const std::wstring& folder, int perKind, TTimes& times) {
  const double start = WallMs();
  TReadSummary read = ReadSummaryAnswer(answer, folder);
  times.worker.push_back(WallMs() - start);
  const double wall = WallMs(), cpu = ThreadCpuMs();
  TSummaryOutcome outcome = ComposeSummaryOutcome(kUser, read, folder, LoadSummaryFormats());
  times.wall.push_back(WallMs() - wall);
  times.cpu.push_back(ThreadCpuMs() - cpu);
  return outcome.m_bParsed && !outcome.m_bError && outcome.m_nMailCount == perKind &&
         outcome.m_nAppointmentCount == perKind && outcome.m_nArticleCount == perKind &&
         outcome.m_nApprovalCount == perKind;
}

// Heap requests per node of one parse (the root not counted).
double AllocationsPerNode(const std::wstring& answer) {
  const long long before = bench::Allocations();
  CTagDocument document;
  document.Parse(answer);
  const long long allocations = bench::Allocations() - before;
  return static_cast<double>(allocations) / static_cast<double>(document.NodeCount() - 1);
}

// Where the time of one first arrival goes, for the largest answer (stderr).
void PrintBreakdown(const std::wstring& answer, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  double t = WallMs();
  {
    CTagDocument document;
    document.Parse(answer);
    std::fprintf(stderr, "  parse %.0f ms", WallMs() - t);
    t = WallMs();
  }
  std::fprintf(stderr, ", tree freed %.0f ms", WallMs() - t);
  t = WallMs();
  CXmlResult result;
  result.ReadSummary(answer, L"");
  std::fprintf(stderr, ", read without copy %.0f ms", WallMs() - t);
  t = WallMs();
  CXmlResult copied;
  copied.ReadSummary(answer, folder.wstring());
  std::fprintf(stderr, ", read with copy %.0f ms", WallMs() - t);
  t = WallMs();
  CNotifiedHistory history(folder.wstring(), kUser);
  history.CollectMail(result.m_listMail);
  history.CollectAppointments(result.m_listAppointment);
  history.CollectBoard(result.m_listBoard);
  history.CollectApproval(result.m_listApproval);
  std::fprintf(stderr, ", rule and files %.0f ms\n", WallMs() - t);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 3;
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / (L"devoviza-summary-bench-" + std::to_wstring(::GetCurrentProcessId()));
  std::printf("[");
  bool first = true;
  for (int perKind : {10, 1000, 25000}) {
    const std::wstring answer = bench::MakeSummaryEntries(perKind);
    const size_t bytes = text::WideToUtf8(answer).size();
    TTimes fresh, again;
    for (int run = 0; run < runs; ++run) {
      const std::filesystem::path folder = base / std::to_wstring(run);
      std::filesystem::create_directories(folder);
      bool ok = TimeOne(answer, folder.wstring(), perKind, fresh) && TimeOne(answer, folder.wstring(), perKind, again);
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
      if (!ok) {
        std::fprintf(stderr, "the summary of %d entries per kind was not handled in full\n", perKind);
        return 1;
      }
    }
    std::printf(
        "%s{\"per_kind\":%d,\"bytes\":%zu,\"first_wall_ms\":%.2f,\"first_cpu_ms\":%.2f,\"again_wall_ms\":%.2f,"
        "\"again_cpu_ms\":%.2f,\"worker_wall_ms\":%.2f,\"parse_allocs_per_node\":%.3f}",
        first ? "" : ",", perKind, bytes, Median(fresh.wall), Median(fresh.cpu), Median(again.wall), Median(again.cpu),
        Median(fresh.worker), AllocationsPerNode(answer));
    std::fflush(stdout);
    first = false;
  }
  std::printf("]\n");
  if (argc > 2 && std::wstring(argv[2]) == L"--breakdown")
    PrintBreakdown(bench::MakeSummaryEntries(25000), base / L"b");
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  return 0;
}
