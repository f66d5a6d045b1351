// The tag parser next to pugixml on the same summary bytes (1 KB, 100 KB,
// 10 MB), both building their whole tree, and next to the previous parser
// (the figure before the document arena). Throughput is over the UTF-8 bytes
// for all. Allocations per node are counted with a replaced operator new;
// pugixml allocates its own pages and is not counted.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "core/previous_tag_parser.h"
#include "core/tag_parser.h"
#include "core/text.h"
#include "summary_fixture.h"

namespace {

// A summary of at least `bytes` bytes of UTF-8, grown one entry per kind at a time.
struct TInput {
  std::wstring wide;
  std::string utf8;
};
const TInput& Input(size_t bytes) {
  static std::vector<std::pair<size_t, TInput>> cache;
  for (auto& [size, input] : cache) {
    if (size == bytes) return input;
  }
  const size_t perStep =
      text::WideToUtf8(bench::MakeSummaryEntries(2)).size() - text::WideToUtf8(bench::MakeSummaryEntries(1)).size();
  const size_t frame = text::WideToUtf8(bench::MakeSummaryEntries(0)).size();
  int perKind = bytes > frame ? static_cast<int>((bytes - frame + perStep - 1) / perStep) : 0;
  TInput input;
  input.wide = bench::MakeSummaryEntries(perKind);
  input.utf8 = text::WideToUtf8(input.wide);
  cache.emplace_back(bytes, std::move(input));
  return cache.back().second;
}

void BM_TagParser(benchmark::State& state) {
  const TInput& input = Input(static_cast<size_t>(state.range(0)));
  {  // one counted parse
    const long long before = bench::Allocations();
    CTagDocument document;
    if (document.Parse(input.wide) != CTagDocument::kOk) state.SkipWithError("the summary did not parse");
    const long long allocations = bench::Allocations() - before;
    const size_t nodes = document.NodeCount() - 1;
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["allocs_per_node"] = static_cast<double>(allocations) / static_cast<double>(nodes);
  }
  for (auto _ : state) {
    CTagDocument document;
    benchmark::DoNotOptimize(document.Parse(input.wide));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.utf8.size()));
}

size_t CountNodes(const previous::CTagElement& element) {
  size_t n = 0;
  std::vector<const previous::CTagElement*> pending{&element};
  while (!pending.empty()) {
    const previous::CTagElement* e = pending.back();
    pending.pop_back();
    ++n;
    for (const auto& child : e->m_children) pending.push_back(child.get());
  }
  return n;
}

void BM_TagParserPrevious(benchmark::State& state) {
  const TInput& input = Input(static_cast<size_t>(state.range(0)));
  {  // one counted parse; the root is the caller's and not counted
    previous::CTagElement root(L"xml", previous::CTagElement::kElement);
    const long long before = bench::Allocations();
    previous::CTagParser parser(input.wide.data(), input.wide.size(), &root);
    if (parser.Parse() != previous::CTagParser::kOk) state.SkipWithError("the summary did not parse");
    const long long allocations = bench::Allocations() - before;
    const size_t nodes = CountNodes(root) - 1;
    state.counters["allocs_per_node"] = static_cast<double>(allocations) / static_cast<double>(nodes);
  }
  for (auto _ : state) {
    previous::CTagElement root(L"xml", previous::CTagElement::kElement);
    previous::CTagParser parser(input.wide.data(), input.wide.size(), &root);
    benchmark::DoNotOptimize(parser.Parse());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.utf8.size()));
}

// The same with the conversion of the received bytes included, as the request
// client hands the parser a wide text.
void BM_TagParserFromBytes(benchmark::State& state) {
  const TInput& input = Input(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const std::wstring wide = text::Utf8ToWide(input.utf8);
    CTagDocument document;
    benchmark::DoNotOptimize(document.Parse(wide));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.utf8.size()));
}

void BM_Pugixml(benchmark::State& state) {
  const TInput& input = Input(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    pugi::xml_document document;
    pugi::xml_parse_result result = document.load_buffer(input.utf8.data(), input.utf8.size());
    if (!result) state.SkipWithError("pugixml refused the summary");
    benchmark::DoNotOptimize(document.first_child());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.utf8.size()));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(100 * 1000)->Arg(10 * 1000 * 1000)->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_TagParser)->Apply(Sizes);
BENCHMARK(BM_TagParserPrevious)->Apply(Sizes);
BENCHMARK(BM_TagParserFromBytes)->Apply(Sizes);
BENCHMARK(BM_Pugixml)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
