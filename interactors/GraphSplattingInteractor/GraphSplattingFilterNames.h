#ifndef GRAPHSPLATTINGFILTERNAMES_H
#define GRAPHSPLATTINGFILTERNAMES_H

// Names of the normal-map derivative filters, shared by the panel's combo box and the
// renderer, which compares the selected text with them. Constant arrays, so that no
// dynamic initialisation order matters between translation units.

namespace cvn {

inline constexpr char SOBEL_3X3[] = "Sobel 3x3";
inline constexpr char SOBEL_5X5[] = "Sobel 5x5";
inline constexpr char PREWITT_3X3[] = "Prewitt 3x3";
inline constexpr char PREWITT_5X5[] = "Prewitt 5x5";
inline constexpr char FILTER_9X9[] = "9x9";

} // namespace cvn

#endif
