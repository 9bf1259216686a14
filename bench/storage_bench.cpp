// save_data end to end on generated workspaces: the workspace's compact JSON
// text in, parsed into records, replaced in the database, committed, the
// connection closed; with and without the automatic backup write, and with a
// sync folder. And the load path: load_data plus the compact reply. The
// database lives on the build's file system (not tmpfs), under
// TICKWELL_BENCH_DIR if set.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/workspace_generator.hpp"
#include "storage/json_read.hpp"
#include "storage/json_write.hpp"
#include "storage/storage.hpp"

namespace tickwell {
namespace {

namespace fs = std::filesystem;

const char* const kSizeNames[] = {"S", "M", "L"};
constexpr WorkspaceSize kSizes[] = {kWorkspaceS, kWorkspaceM, kWorkspaceL};

// The compact text of a generated workspace, as the pages send it.
const std::string& workspace_text(int size) {
    static std::map<int, std::string> cache;
    auto it = cache.find(size);
    if (it == cache.end()) it = cache.emplace(size, serialize_app_data(generate_workspace(kSizes[size]))).first;
    return it->second;
}

// A fresh data folder with its own clock, removed at the end.
class BenchFolder {
public:
    BenchFolder() {
        const char* root = std::getenv("TICKWELL_BENCH_DIR");
        std::string pattern = (fs::path(root != nullptr ? root : ".") / "tickwell-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        base_ = pattern;
        app_ = app_handle_for_base(base_);
        app_.now_secs = [clock = clock_] { return *clock; };
    }
    ~BenchFolder() {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    const AppHandle& app() const { return app_; }
    void advance(std::int64_t secs) { *clock_ += secs; }

private:
    fs::path base_;
    AppHandle app_;
    std::shared_ptr<std::int64_t> clock_ = std::make_shared<std::int64_t>(1'700'000'000);
};

void save_from_text(const AppHandle& app, const std::string& text) {
    Result<AppData> data = read_app_data_json(text);
    if (!data) {
        std::fprintf(stderr, "workspace text does not read: %s\n", data.message().c_str());
        std::abort();
    }
    if (auto saved = save_data(app, *data); !saved) {
        std::fprintf(stderr, "save failed: %s\n", saved.message().c_str());
        std::abort();
    }
}

void BM_SaveData(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const bool with_backup = state.range(1) != 0;
    const std::string& text = workspace_text(size);
    BenchFolder folder;
    save_from_text(folder.app(), text);  // the first save writes a backup; later ones replace the same rows
    for (auto _ : state) {
        // Each step past the interval makes a backup due on the next save.
        if (with_backup) folder.advance(kBackupIntervalSecs);
        save_from_text(folder.app(), text);
    }
    state.SetLabel(std::string(kSizeNames[size]) + (with_backup ? " with backup" : " no backup"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SaveData)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// With a sync folder set, each save a real change (one task ticked or not, in
// turn): the snapshot is compared with the last one and written anew.
void BM_SaveDataSynced(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    AppData ticked = generate_workspace(kSizes[size]);
    ticked.tasks[0].completed = !ticked.tasks[0].completed;
    const std::string texts[] = {workspace_text(size), serialize_app_data(ticked)};
    BenchFolder folder;
    const fs::path synced = folder.app().data_dir / "Synced";
    fs::create_directories(synced);
    save_from_text(folder.app(), texts[0]);
    if (!set_sync_folder(folder.app(), synced.string())) std::abort();
    std::size_t turn = 0;
    for (auto _ : state) {
        folder.advance(1);
        save_from_text(folder.app(), texts[++turn % 2]);
    }
    state.SetLabel(kSizeNames[size]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texts[0].size()));
}
BENCHMARK(BM_SaveDataSynced)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_LoadDataReply(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    BenchFolder folder;
    save_from_text(folder.app(), workspace_text(size));
    std::size_t bytes = 0;
    for (auto _ : state) {
        Result<AppData> data = load_data(folder.app(), std::nullopt);
        if (!data) std::abort();
        const std::string reply = serialize_app_data(*data);
        bytes = reply.size();
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetLabel(kSizeNames[size]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LoadDataReply)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reply read ahead at start: the rows written straight into ASCII JSON text,
// cut into pieces, on a read-only connection.
void BM_ReplyReadAhead(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    BenchFolder folder;
    save_from_text(folder.app(), workspace_text(size));
    const std::string path = (folder.app().data_dir / kDatabaseFileName).string();
    std::size_t bytes = 0;
    for (auto _ : state) {
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            std::abort();
        }
        Connection db(raw);
        auto reply = read_all_data_ascii_json(db, 1u << 20);
        if (!reply) std::abort();
        bytes = reply->size();
        benchmark::DoNotOptimize(reply->data());
    }
    state.SetLabel(kSizeNames[size]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReplyReadAhead)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tickwell

BENCHMARK_MAIN();
