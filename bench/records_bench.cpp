// Workspace JSON forms on generated S, M and L workspaces: reading text into
// records, reading a parsed command argument, and the three writers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/workspace_generator.hpp"
#include "storage/json_read.hpp"
#include "storage/json_value.hpp"
#include "storage/json_write.hpp"

namespace tickwell {
namespace {

// One generated workspace and its pretty JSON text, built together by fixture().
struct Fixture {
    AppData data;
    std::string pretty;
};

// Generated once per size; the pretty text must read back as the same workspace.
const Fixture& fixture(int size) {
    // Filled on first use per size; std::map keeps the returned references valid as other sizes
    // are added.
    static std::map<int, Fixture> cache;
    auto it = cache.find(size);
    if (it != cache.end()) return it->second;
    // size is a benchmark range index, 0 to 2, mapped to S, M and L here and in label.
    static constexpr WorkspaceSize sizes[] = {kWorkspaceS, kWorkspaceM, kWorkspaceL};
    Fixture f{generate_workspace(sizes[size]), {}};
    f.pretty = app_data_to_pretty_json(f.data);
    const Result<AppData> back = read_app_data_json(f.pretty);
    // Aborts before any timing if the pretty text fails to read or reads into a workspace unequal
    // to the generated one, so every reader benchmark runs on data that round-trips.
    if (!back.ok() || *back != f.data) {
        std::fprintf(stderr, "generated workspace does not read back: %s\n", back.ok() ? "differs" : back.message().c_str());
        std::abort();
    }
    return cache.emplace(size, std::move(f)).first->second;
}

void label(benchmark::State& state, std::size_t bytes) {
    static const char* names[] = {"S", "M", "L"};
    state.SetLabel(names[state.range(0)]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Times text to records, parsing included, over the pretty form.
void BM_ParseToRecords(benchmark::State& state) {
    const Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Result<AppData> data = read_app_data_json(f.pretty);
        benchmark::DoNotOptimize(data);
    }
    label(state, f.pretty.size());
}

void BM_ReadParsedValue(benchmark::State& state) {
    const Fixture& f = fixture(static_cast<int>(state.range(0)));
    // Parsed once outside the loop, so only the walk from the DOM into records is timed; parser
    // must stay alive while object is used.
    const std::string compact = serialize_app_data(f.data);
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(compact).get(root) != simdjson::SUCCESS) std::abort();
    const simdjson::dom::object object = root.get_object().value_unsafe();
    for (auto _ : state) {
        Result<AppData> data = read_app_data_value(object);
        benchmark::DoNotOptimize(data);
    }
    label(state, compact.size());
}

void BM_WriteCompact(benchmark::State& state) {
    const Fixture& f = fixture(static_cast<int>(state.range(0)));
    // Taken from the last iteration, since the compact length is not kept in the fixture.
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = serialize_app_data(f.data);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    label(state, bytes);
}

void BM_WritePretty(benchmark::State& state) {
    const Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string text = app_data_to_pretty_json(f.data);
        benchmark::DoNotOptimize(text);
    }
    // The fixture's pretty text is this same writer's output on the same data, so its size serves
    // as the byte count.
    label(state, f.pretty.size());
}

void BM_WriteValueFormPretty(benchmark::State& state) {
    const Fixture& f = fixture(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Builds the generic JSON value first and pretty-prints that, for comparison with the
        // direct writer above.
        std::string text = to_pretty_json(app_data_to_json_value(f.data));
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    label(state, bytes);
}

// Range 0 to 2 runs each benchmark for S, M and L.
#define SIZES DenseRange(0, 2)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ParseToRecords)->SIZES;
BENCHMARK(BM_ReadParsedValue)->SIZES;
BENCHMARK(BM_WriteCompact)->SIZES;
BENCHMARK(BM_WritePretty)->SIZES;
BENCHMARK(BM_WriteValueFormPretty)->SIZES;

}  // namespace
}  // namespace tickwell

BENCHMARK_MAIN();
