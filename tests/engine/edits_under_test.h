#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engine/file_error.h"

#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {

// The two edits of the archive that the fault tests put under faults: an
// append, and a modify that changes the length of a name.
using Edit = std::function<EditResult(MapTable&, const std::filesystem::path&)>;

struct NamedEdit {
  const char* what;
  Edit run;
};

inline const NamedEdit Edits[] = {
    {"append", [](MapTable& t, const std::filesystem::path& p) { return AppendMap(t, p, u"Added", u"5", true); }},
    {"modify", [](MapTable& t, const std::filesystem::path& p) { return ModifyMap(t, p, 1, u"Renamed!", u"5", true); }},
};

// After an edit that kept its backups by copying: both hold the archive as
// it was, and nothing else is left beside it.
inline void ExpectBackupsOf(const LoadedArchive& loaded) {
  EXPECT_TRUE(fixture::SameBytes(fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Previous)), loaded.before));
  EXPECT_TRUE(fixture::SameBytes(fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Original)), loaded.before));
  EXPECT_EQ(loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
}

// For every call an edit makes, fails that call (once, and from there on)
// through Faulty, a fault table of the system's file layer installed by
// Scope: the archive ends up byte for byte old or new, a failure is a
// FileError that names the archive, each backup is there or not but never
// half, and the next edit that works leaves nothing else beside it. Faulty
// counts its calls (calls), fails call failAt (and every later one when
// persistent) with error, and notes the call that put the new file in place
// (replacedAt). Returns how many faults it injected.
template <typename Faulty, typename Scope, typename Error>
int FailEveryCallInTurn(Error oddError, Error evenError) {
  const FixtureArchive archive = [] { auto a = Maps(3); a.after = Bytes(5000, std::byte{0x3C}); return a; }();
  int injections = 0;
  for (const NamedEdit& edit : Edits) {
    Bytes newBytes;
    int total = 0;
    int replacedAt = 0;
    {
      LoadedArchive loaded(archive);
      Faulty counting;
      Scope scope(counting);
      EXPECT_EQ(edit.run(*loaded.table, loaded.disk.path).status, EditStatus::Written);
      total = counting.calls;
      replacedAt = counting.replacedAt;
      newBytes = loaded.disk.Read();
    }
    for (bool persistent : {false, true}) {
      for (int k = 1; k <= total; ++k) {
        SCOPED_TRACE(std::string(edit.what) + " failing call " + std::to_string(k) + (persistent ? " onwards" : " once"));
        LoadedArchive loaded(archive);
        auto& [disk, table, oldBytes] = loaded;
        const auto shown = std::make_unique<MapTable>(*table);
        Faulty faulty;
        faulty.failAt = k;
        faulty.persistent = persistent;
        faulty.error = k % 2 ? oddError : evenError;
        bool failed = false;
        {
          Scope scope(faulty);
          try {
            failed = edit.run(*table, disk.path).status != EditStatus::Written;
          } catch (const FileError& error) {
            failed = true;
            EXPECT_EQ(error.path(), disk.path);
            EXPECT_NE(std::string(error.what()).find("Korvel.res"), std::string::npos);
          }
        }
        ++injections;
        const Bytes now = disk.Read();
        EXPECT_TRUE(now == oldBytes || now == newBytes);
        // A failure before the new file is put in place leaves the old one;
        // one after it (the folder's sync) is reported, the new file in place.
        if (failed) {
          EXPECT_TRUE(fixture::SameBytes(now, k > replacedAt ? newBytes : oldBytes));
        }
        for (Backup which : {Backup::Previous, Backup::Original}) {
          const auto backup = BackupPath(disk.path, which);
          EXPECT_TRUE(!std::filesystem::exists(backup) || fixture::ReadFile(backup) == oldBytes) << backup;
        }
        // A failure leaves the table as it was shown; once the cause is gone,
        // the same edit writes what it would have written (tried after the
        // single failures: a lasting one leaves the same table).
        if (failed) {
          EXPECT_TRUE(SameTable(*table, *shown));
        }
        if (failed && !persistent && k <= replacedAt) {
          EXPECT_EQ(edit.run(*table, disk.path).status, EditStatus::Written);
          EXPECT_TRUE(SameBytes(disk.Read(), newBytes));
        }
        // When even removing the temporary file fails, it is left behind,
        // and the next edit that works clears it away.
        LoadMapTable(*table, disk.path);
        EXPECT_EQ(ModifyMap(*table, disk.path, 0, u"Recovered", u"1", true).status, EditStatus::Written);
        EXPECT_EQ(disk.dir.Names(), fixture::ArchiveAndBackups());
      }
    }
  }
  return injections;
}

}  // namespace quelvo::test
