// The engine's costs beside the least the machine must do for the same job:
// a load beside a raw read of the same bytes, an append, a modify and an
// undo beside an atomic copy of the same archive (write a new file, sync it,
// rename it).
// Archives of about 110 KB (the table at the end), 3 MB, 10 MB and 100 MB
// (data after the table) show how each grows with the archive. The first
// edit, which copies the archive for Korvel.res.orig, beside a later one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/map_edits.h"
#include "engine/posix/system_calls.h"
#include "tests/fixture/archive_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace quelvo;

const std::size_t Sizes[] = {110'000, 3'000'000, 10'000'000, 100'000'000};

// 200 maps of 250 bytes each: the fullest table a load reads.
fixture::FixtureArchive FullTable(std::size_t totalSize) {
  fixture::FixtureArchive archive;
  for (int i = 0; i < MaxLoadedMaps; ++i) {
    fixture::FixtureRecord record = fixture::Map(1000 + i, "Map" + std::to_string(1000 + i));
    record.extra = fixture::Stored(std::string(250 - 64 - record.name.size() - record.marker.size() - 1, 'e'));
    archive.records.push_back(record);
  }
  const std::size_t table = fixture::TableStart + MaxLoadedMaps * 250;
  if (totalSize > table) archive.after = fixture::Bytes(totalSize - table, std::byte{0x5A});
  return archive;
}

// One archive per size, written once, in the folder given by BENCH_DIR (a
// real disk by default: the syncs are part of what an edit costs).
const fs::path& ArchiveOf(std::size_t size) {
  static std::vector<std::pair<std::size_t, fs::path>> made;
  for (const auto& [madeSize, path] : made)
    if (madeSize == size) return path;
  const char* folder = std::getenv("BENCH_DIR");
  fs::path dir = fs::path(folder ? folder : "bench-archives") / std::to_string(size);
  fs::create_directories(dir);
  fixture::WriteFile(dir / "Korvel.res", FullTable(size).Encode());
  made.emplace_back(size, dir / "Korvel.res");
  return made.back().second;
}

fs::path Pristine(std::size_t size) { return ArchiveOf(size).parent_path() / "pristine.res"; }

void Restore(std::size_t size) {
  fs::copy_file(Pristine(size), ArchiveOf(size), fs::copy_options::overwrite_existing);
}

void Prepare(std::size_t size) {
  const fs::path& archive = ArchiveOf(size);
  if (!fs::exists(Pristine(size))) fs::copy_file(archive, Pristine(size));
}

void BM_Load(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  Prepare(size);
  auto table = std::make_unique<MapTable>();
  for (auto _ : state) {
    LoadMapTable(*table, ArchiveOf(size));
    benchmark::DoNotOptimize(table->count);
  }
  if (table->count != MaxLoadedMaps) state.SkipWithError("the archive did not load");
}

// What a load cannot do without: open the archive, read the bytes of its
// table region into memory, close it.
void BM_RawRead(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  Prepare(size);
  std::vector<std::byte> buffer(TableRegionSize);
  for (auto _ : state) {
    int fd = ::open(ArchiveOf(size).c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::pread(fd, buffer.data(), buffer.size(), TableOffset));
    ::close(fd);
  }
}

// The least an all-or-nothing edit must do: read the archive, write it to a
// new file, sync that and rename it over the archive. With syncFolder, the
// folder is synced after the rename too, without which the rename itself may
// not survive a power cut; the edits do this.
void AtomicCopy(benchmark::State& state, bool syncFolder) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  Prepare(size);
  const fs::path archive = ArchiveOf(size);
  const fs::path temporary = archive.parent_path() / ".copy.tmp";
  std::vector<std::byte> chunk(1 << 20);
  for (auto _ : state) {
    int in = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (ssize_t got; (got = ::read(in, chunk.data(), chunk.size())) > 0;)
      benchmark::DoNotOptimize(::write(out, chunk.data(), static_cast<std::size_t>(got)));
    ::fsync(out);
    ::close(out);
    ::close(in);
    ::rename(temporary.c_str(), archive.c_str());
    if (syncFolder) {
      int folder = ::open(archive.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::fsync(folder);
      ::close(folder);
    }
  }
}

void BM_AtomicCopy(benchmark::State& state) { AtomicCopy(state, false); }
void BM_AtomicCopySyncedFolder(benchmark::State& state) { AtomicCopy(state, true); }

// Times what an edit spends on its backups (Korvel.res.bak, and .orig on
// the first edit): the second names made and moved into place, and the looks
// at the backups, so that an edit with backups can be set beside the same
// edit without them, in the same run.
class BackupClock : public SystemCalls {
 public:
  double seconds = 0;
  int LinkAt(int a, const char* from, int b, const char* to) override {
    return Timed([&] { return SystemCalls::LinkAt(a, from, b, to); });
  }
  int RenameAt(int a, const char* from, int b, const char* to) override {
    if (!IsBackup(to)) return SystemCalls::RenameAt(a, from, b, to);
    return Timed([&] { return SystemCalls::RenameAt(a, from, b, to); });
  }
  int FstatAt(int folder, const char* name, struct stat* info) override {
    if (!IsBackup(name)) return SystemCalls::FstatAt(folder, name, info);
    return Timed([&] { return SystemCalls::FstatAt(folder, name, info); });
  }

 private:
  // The backups, and the old archive's second name waiting to become ".bak".
  static bool IsBackup(std::string_view name) {
    return name.ends_with(".bak") || name.ends_with(".orig") || name.ends_with(".previous");
  }
  template <typename Call>
  int Timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    const int result = call();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
  }
};

void ReportBackups(benchmark::State& state, const BackupClock& clock) {
  state.counters["backups_us"] =
      benchmark::Counter(clock.seconds * 1e6, benchmark::Counter::kAvgIterations);
}

void BM_Modify(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  Prepare(size);
  Restore(size);
  auto table = std::make_unique<MapTable>();
  LoadMapTable(*table, ArchiveOf(size));
  int music = 0;
  BackupClock clock;
  ScopedSystemCalls timed(clock);
  for (auto _ : state) {
    // The music number alternates, so every edit writes.
    const std::u16string text = (++music % 2) ? u"7" : u"8";
    if (!std::holds_alternative<EditWritten>(ModifyMap(*table, ArchiveOf(size), 100, u"Map1100", text, true)))
      state.SkipWithError("the modify was not written");
  }
  ReportBackups(state, clock);
}

void BM_Append(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  Prepare(size);
  Restore(size);
  // A full table refuses appends, so the last map's kind word is cleared
  // before each append (untimed): the table then ends before it, 199 maps
  // long, and the append writes its record in the same place every time.
  const off_t lastKind = static_cast<off_t>(fixture::TableStart + 199 * 250);
  auto table = std::make_unique<MapTable>();
  BackupClock clock;
  ScopedSystemCalls timed(clock);
  for (auto _ : state) {
    state.PauseTiming();
    int fd = ::open(ArchiveOf(size).c_str(), O_WRONLY | O_CLOEXEC);
    const char zero = 0;
    benchmark::DoNotOptimize(::pwrite(fd, &zero, 1, lastKind));
    ::close(fd);
    state.ResumeTiming();
    if (!std::holds_alternative<EditWritten>(AppendMap(*table, ArchiveOf(size), u"AppendedMap", u"5", true)))
      state.SkipWithError("the append was not written");
  }
  ReportBackups(state, clock);
}

// The first edit of an archive, which also makes Korvel.res.orig: a flushed
// copy of the archive as it was. Set beside BM_Modify (every later edit) of
// the same size, the difference is what the copy costs.
void BM_FirstEdit(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  Prepare(size);
  auto table = std::make_unique<MapTable>();
  for (auto _ : state) {
    state.PauseTiming();
    Restore(size);
    fs::remove(BackupPath(ArchiveOf(size), Backup::Previous));
    fs::remove(BackupPath(ArchiveOf(size), Backup::Original));
    LoadMapTable(*table, ArchiveOf(size));
    state.ResumeTiming();
    if (!std::holds_alternative<EditWritten>(ModifyMap(*table, ArchiveOf(size), 100, u"Map1100", u"7", true)))
      state.SkipWithError("the first edit was not written");
  }
}

// quelvo-cli undo: a copy of Korvel.res.bak written as the new archive and
// committed as an edit is (the archive it replaces becomes Korvel.res.bak),
// so each undo undoes the one before.
void BM_Undo(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  Prepare(size);
  Restore(size);
  auto table = std::make_unique<MapTable>();
  LoadMapTable(*table, ArchiveOf(size));
  if (!std::holds_alternative<EditWritten>(ModifyMap(*table, ArchiveOf(size), 100, u"Map1100", u"9", true)))
    state.SkipWithError("no backup to undo to");
  BackupClock clock;
  ScopedSystemCalls timed(clock);
  for (auto _ : state) {
    if (!std::holds_alternative<ArchiveRestored>(RestoreArchive(ArchiveOf(size), Backup::Previous)))
      state.SkipWithError("the undo was not done");
  }
  ReportBackups(state, clock);
}

void Arguments(benchmark::internal::Benchmark* benchmark) {
  for (std::size_t size : Sizes) benchmark->Arg(static_cast<std::int64_t>(size));
  benchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_RawRead)->Apply(Arguments);
BENCHMARK(BM_Load)->Apply(Arguments);
BENCHMARK(BM_AtomicCopy)->Apply(Arguments);
BENCHMARK(BM_AtomicCopySyncedFolder)->Apply(Arguments);
BENCHMARK(BM_Modify)->Apply(Arguments);
BENCHMARK(BM_Append)->Apply(Arguments);
BENCHMARK(BM_Undo)->Apply(Arguments);
BENCHMARK(BM_FirstEdit)->Apply(Arguments);

}  // namespace

BENCHMARK_MAIN();
