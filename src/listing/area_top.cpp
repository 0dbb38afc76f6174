/*
 * Keeps a table sorted by falling download count, filled slots first: an offer finds its slot,
 * shifts the lower rows down and fills it, and printing stops at the first empty slot.
 */
#include "listing/area_top.h"

#include <cstring>

#include "host/PB_DOS.h"
#include "entries/kilobytes.h"

AREATOP areaTop{};

// Zero counts alone empty the table; the other fields stay stale until overwritten.
void ResetAreaTop() { areaTop.totDFiles.fill(0); }

void OfferAreaTop(std::uint64_t totAreaLength, std::uint32_t totAreaFiles,
                  std::uint64_t totAreaDLength, std::uint32_t totAreaDFiles) {
  OfferAreaTop(areaTop, totAreaLength, totAreaFiles, totAreaDLength, totAreaDFiles);
}

int PrintAreaTop(TextSink& fp) { return PrintAreaTop(areaTop, fp); }

void OfferAreaTop(AREATOP& table, std::uint64_t totAreaLength, std::uint32_t totAreaFiles,
                  std::uint64_t totAreaDLength, std::uint32_t totAreaDFiles) {
  int k = AreaTopSlot(table.totDFiles, totAreaDFiles);
  if (k == kTopSlots) return;

  // Runs from the bottom up, so each row is copied before it is overwritten.
  for (int i = kTopSlots - 1; i > k; --i) {
    table.name[i] = table.name[i - 1];
    table.totLength[i] = table.totLength[i - 1];
    table.totFiles[i] = table.totFiles[i - 1];
    table.totDLength[i] = table.totDLength[i - 1];
    table.totDFiles[i] = table.totDFiles[i - 1];
  }
  table.name[k] = fa.name;
  table.name[k].back() = '\0';
  table.totDFiles[k] = totAreaDFiles;
  table.totFiles[k] = totAreaFiles;
  table.totDLength[k] = KiloBytesAtLeastOne(totAreaDLength);
  table.totLength[k] = KiloBytesAtLeastOne(totAreaLength);
}

int AreaTopSlot(const std::array<std::uint32_t, kTopSlots>& totDFiles, std::uint32_t totAreaDFiles) {
  // With counts 9, 5, 5, 0 an offer of 5 gets slot 3; an offer of 0 gets kTopSlots and is dropped.
  int k = 0;
  while (k < kTopSlots && totDFiles[k] >= totAreaDFiles) ++k;
  return k;
}

int PrintAreaTop(const AREATOP& table, TextSink& fp) {
  int k = 0;
  for (; k < kTopSlots && table.totDFiles[k] != 0; ++k) {
    std::array<char, 35> name{};
    // Copies at most 34 bytes, so the zeroed last byte ends the name.
    std::strncpy(name.data(), table.name[k].data(), 34);
    fp.Printf(" \xAF %02d. %-35s  %4lu %7llu\n", k + 1, name.data(),
              static_cast<unsigned long>(table.totDFiles[k]),
              static_cast<unsigned long long>(table.totDLength[k]));
  }
  return k;
}
