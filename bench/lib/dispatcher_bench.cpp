// Where a save of the M workspace spends its time on the native side: decoding
// the argument, storing it, and the whole command through the dispatcher, on a
// real SQLite file in a temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/workspace_generator.hpp"
#include "lib/dispatcher.hpp"
#include "shell/application.hpp"
#include "storage/json_read.hpp"
#include "storage/json_write.hpp"
#include "storage/storage.hpp"

namespace tickwell {
namespace {

struct Fixture {
    AppData data = generate_workspace(kWorkspaceM);
    std::string args = "{\"data\":" + serialize_app_data(data) + "}";
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

// A fresh data folder whose first save (and its backup) is already done, so
// the timed saves are the usual kind: no backup due.
class DataFolder {
public:
    DataFolder() {
        char pattern[] = "/tmp/tickwell-dispatcher-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        base_ = pattern;
        app_ = app_handle_for_base(base_);
        if (!save_data(app_, fixture().data).ok()) std::abort();
    }
    ~DataFolder() {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    const AppHandle& app() const { return app_; }

private:
    std::filesystem::path base_;
    AppHandle app_;
};

void label(benchmark::State& state) {
    state.SetLabel("M, argument " + std::to_string(fixture().args.size() / 1024) + " KiB");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().args.size()));
}

// What the dispatcher does before storage runs: one parse, records read from it.
void BM_DecodeSaveArgument(benchmark::State& state) {
    const std::string& args = fixture().args;
    for (auto _ : state) {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(args).get(root) != simdjson::SUCCESS) std::abort();
        auto data = read_app_data_value(root["data"].get_object().value_unsafe());
        benchmark::DoNotOptimize(data);
    }
    label(state);
}

void BM_StorageSave(benchmark::State& state) {
    DataFolder folder;
    for (auto _ : state) {
        if (!save_data(folder.app(), fixture().data).ok()) std::abort();
    }
    label(state);
}

void BM_DispatchSave(benchmark::State& state) {
    DataFolder folder;
    CommandContext ctx{folder.app(), nullptr};
    for (auto _ : state) {
        auto reply = invoke_handler("save_data", fixture().args, ctx);
        if (!reply || !reply->ok()) std::abort();
    }
    label(state);
}

// As the bridge hands it over: spare bytes after the text, parsed where it lies.
void BM_DispatchSaveInPlace(benchmark::State& state) {
    DataFolder folder;
    CommandContext ctx{folder.app(), nullptr};
    const std::string& args = fixture().args;
    const std::string buffer = args + std::string(kArgsPadding, '\0');
    for (auto _ : state) {
        auto reply = invoke_handler("save_data", std::string_view(buffer).substr(0, args.size()), ctx,
                                    ArgsPadding::padded);
        if (!reply || !reply->ok()) std::abort();
    }
    label(state);
}

BENCHMARK(BM_DecodeSaveArgument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorageSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchSaveInPlace)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tickwell

BENCHMARK_MAIN();
