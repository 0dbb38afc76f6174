#include "listing/area_top.h"

#include <cstring>

#include "host/PB_DOS.h"
#include "host/kilobytes.h"

AREATOP areaTop{};

void ResetAreaTop() { areaTop.totDFiles.fill(0); }

void OfferAreaTop(std::uint64_t totAreaLength, std::uint32_t totAreaFiles,
                  std::uint64_t totAreaDLength, std::uint32_t totAreaDFiles) {
  int k = 0;
  while (k < kTopSlots && areaTop.totDFiles[k] >= totAreaDFiles) ++k;
  if (k == kTopSlots) return;

  for (int i = kTopSlots - 1; i > k; --i) {
    areaTop.name[i] = areaTop.name[i - 1];
    areaTop.totLength[i] = areaTop.totLength[i - 1];
    areaTop.totFiles[i] = areaTop.totFiles[i - 1];
    areaTop.totDLength[i] = areaTop.totDLength[i - 1];
    areaTop.totDFiles[i] = areaTop.totDFiles[i - 1];
  }
  areaTop.name[k] = fa.name;
  areaTop.name[k].back() = '\0';
  areaTop.totDFiles[k] = totAreaDFiles;
  areaTop.totFiles[k] = totAreaFiles;
  areaTop.totDLength[k] = KiloBytesAtLeastOne(totAreaDLength);
  areaTop.totLength[k] = KiloBytesAtLeastOne(totAreaLength);
}

int PrintAreaTop(ListingStream& fp) {
  int k = 0;
  for (; k < kTopSlots && areaTop.totDFiles[k] != 0; ++k) {
    std::array<char, 35> name{};
    std::strncpy(name.data(), areaTop.name[k].data(), 34);
    fp.Printf(" \xAF %02d. %-35s  %4lu %7llu\n", k + 1, name.data(),
              static_cast<unsigned long>(areaTop.totDFiles[k]),
              static_cast<unsigned long long>(areaTop.totDLength[k]));
  }
  return k;
}
