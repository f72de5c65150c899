#pragma once

#include <cstdint>

// Placement of an element on a line of a page, in device units. An element
// wider than the room it is placed in starts at 0 instead of off the page.
namespace layout {

// The x that makes the element end at the page's right edge.
uint32_t AlignRight(uint32_t pageWidth, uint32_t elementWidth);
// The x that centres the element.
uint32_t CenterElement(uint32_t pageWidth, uint32_t elementWidth);

}  // namespace layout
