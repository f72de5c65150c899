/*
 * Works out x positions by unsigned subtraction, testing the widths first so that the difference
 * cannot wrap around.
 */
#include "printing/layout/layout.h"

namespace layout {

uint32_t AlignRight(uint32_t pageWidth, uint32_t elementWidth) {
    return elementWidth >= pageWidth ? 0 : pageWidth - elementWidth;
}

uint32_t CenterElement(uint32_t pageWidth, uint32_t elementWidth) {
    return elementWidth >= pageWidth ? 0 : (pageWidth - elementWidth) / 2;
}

}  // namespace layout
