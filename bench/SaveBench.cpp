// Cost of saving the game, which the desktop does after every turn.
//   encode the record (keyed archive, binary plist)     target < 50 us
//   save to disk (temporary, fsync, rename, folder sync) target < 1 ms
//   load a saved game                                   target < 100 us
// The save's figure depends on the disk; run it on the one the game uses
// (PUCKLANE_BENCH_DIR, default the system's temporary folder).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "record/GameInfo.h"
#include "record/SavedGameFile.h"

namespace pucklane {
namespace {

GameInfo midMatch() {
    GameInfo r;
    r.setCurrentPuck(4);
    r.setBlueStarts(true);
    r.setBlueScore(12);
    r.setRedScore(17);
    for (int i = 0; i < 8; ++i) {
        r.setPuckX(i, 0.1 + 0.1 * i);
        r.setPuckY(i, 0.3 * i + 0.05);
    }
    return r;
}

std::string benchFolder() {
    const char* dir = std::getenv("PUCKLANE_BENCH_DIR");
    std::filesystem::path base = dir && *dir ? dir : std::filesystem::temp_directory_path();
    base /= "pucklane-save-bench";
    std::filesystem::create_directories(base);
    return base.string();
}

void BM_EncodeRecord(benchmark::State& state) {
    const GameInfo r = midMatch();
    for (auto _ : state) benchmark::DoNotOptimize(SavedGameFile::encode(r));
}
BENCHMARK(BM_EncodeRecord);

void BM_SaveToDisk(benchmark::State& state) {
    const std::string folder = benchFolder();
    const SavedGameFile file(folder + "/" + SavedGameFile::kFileName);
    GameInfo r = midMatch();
    int turn = 0;
    for (auto _ : state) {
        r.setCurrentPuck(turn++ % 8);
        if (!file.write(r)) state.SkipWithError("the save failed");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveToDisk)->Unit(benchmark::kMicrosecond);

void BM_LoadSavedGame(benchmark::State& state) {
    const std::string folder = benchFolder();
    const SavedGameFile file(folder + "/" + SavedGameFile::kFileName);
    if (!file.write(midMatch())) state.SkipWithError("the save failed");
    for (auto _ : state) benchmark::DoNotOptimize(file.load());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadSavedGame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pucklane

BENCHMARK_MAIN();
