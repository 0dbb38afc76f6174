// The ranking of the ten listed areas with the most downloads.
#pragma once

#include <array>
#include <cstdint>

#include "text/text_sink.h"

inline constexpr int kTopSlots = 10;

struct AREATOP {
  std::array<std::array<char, 80>, kTopSlots> name;
  std::array<std::uint64_t, kTopSlots> totLength;   // kilobytes
  std::array<std::uint32_t, kTopSlots> totFiles;
  std::array<std::uint64_t, kTopSlots> totDLength;  // kilobytes
  std::array<std::uint32_t, kTopSlots> totDFiles;   // 0 marks an empty slot
};

extern AREATOP areaTop;

void ResetAreaTop();

// Offers the current area (fa) with its totals. It takes the place of the first slot with
// fewer downloads; an area with as many as a slot's stands below it.
void OfferAreaTop(std::uint64_t totAreaLength, std::uint32_t totAreaFiles,
                  std::uint64_t totAreaDLength, std::uint32_t totAreaDFiles);

// Writes one line for every filled slot; returns the number of lines written.
int PrintAreaTop(TextSink& fp);

// The same for another ranking table, such as the one of the new-files listing.
void OfferAreaTop(AREATOP& table, std::uint64_t totAreaLength, std::uint32_t totAreaFiles,
                  std::uint64_t totAreaDLength, std::uint32_t totAreaDFiles);
int PrintAreaTop(const AREATOP& table, TextSink& fp);

// The slot an area with `totAreaDFiles` downloads takes in a ranking whose slots hold
// `totDFiles`: the first with fewer, or kTopSlots when none has fewer. The slots from
// there on move one down to make room, the last dropping out.
int AreaTopSlot(const std::array<std::uint32_t, kTopSlots>& totDFiles, std::uint32_t totAreaDFiles);
