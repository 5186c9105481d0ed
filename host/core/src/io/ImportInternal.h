#ifndef CORVENA_IO_IMPORTINTERNAL_H
#define CORVENA_IO_IMPORTINTERNAL_H

// What the format readers hand to the common builder: plain arrays, NaN for "not in the file".

#include "TextFields.h"

#include <corvena/io/GraphImport.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvn::io {

inline constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

/// A file's attribute: its default and the values given, by element index in file order (a
/// later value for the same element wins). Elements without a value cost nothing, so that
/// thousands of declared keys on a large graph need no table of keys times elements.
struct RawAttribute {
    std::string name;
    bool onNodes = true;
    bool numeric = true;
    double numberDefault = std::numeric_limits<double>::quiet_NaN(); // NaN: none
    std::optional<std::string> textDefault;
    std::vector<std::pair<unsigned, double>> numbers; // when numeric; NaN: "nan" in the file
    std::vector<std::pair<unsigned, std::string>> texts;
    /// Values read as NaN that are not in `numbers` (numericAttribute() leaves them out).
    size_t notANumber = 0;
};

/// A numeric attribute from a value per element, NaN where there is none; notANumber: how many
/// of those the file gave as "nan".
inline RawAttribute numericAttribute(std::string name, bool onNodes,
                                     const std::vector<double> &values, size_t notANumber = 0) {
    RawAttribute a;
    a.name = std::move(name);
    a.onNodes = onNodes;
    a.notANumber = notANumber;
    for (size_t i = 0; i < values.size(); ++i)
        if (!std::isnan(values[i]))
            a.numbers.emplace_back(unsigned(i), values[i]);
    return a;
}

struct RawGraph {
    unsigned nodeCount = 0;
    std::vector<std::pair<unsigned, unsigned>> edges;
    // Per node, resized to nodeCount (or left empty when the file has none of them).
    std::vector<float> x, y, z;
    std::vector<float> width, height; // node size
    std::vector<float> borderWidth;
    std::vector<std::optional<Color>> nodeColor, borderColor;
    std::vector<std::string> labels;
    // Per edge, likewise.
    std::vector<std::optional<Color>> edgeColor;
    std::vector<float> edgeWidth;
    bool edgeWidthRelative = false; // edgeWidth in multiples of the default width (Pajek's w)
    std::vector<std::vector<Coord>> bends;
    std::vector<std::string> edgeLabels;
    std::vector<RawAttribute> attributes;
    /// A file of several networks (a Pajek project): their names, in file order.
    std::vector<std::string> networks;
};

/// GraphML and GEXF need no entities, and a few declared ones can expand to gigabytes.
inline constexpr const char *kEntitiesRefused =
    "the file declares XML entities (<!ENTITY ...>), which graph files do not need; it is not "
    "read, as they could expand beyond any memory";

/// A failure with the reader's message (without the file name, which the caller adds).
struct ReadError {
    std::string message;
    long line = 0; // 0 when unknown
};

class Progress {
public:
    explicit Progress(const ImportOptions &o) : options_(o) {}
    /// False once the caller asked to cancel.
    bool report(double fraction, const char *stage) {
        if (cancelled_)
            return false;
        if (options_.progress && !options_.progress(fraction, stage))
            cancelled_ = true;
        return !cancelled_;
    }
    bool cancelled() const { return cancelled_; }
    void cancel() { cancelled_ = true; }
    /// What the import was asked for, for readers that choose within a file.
    const ImportOptions &options() const { return options_; }

private:
    const ImportOptions &options_;
    bool cancelled_ = false;
};

// Readers: return false with err set on failure; warnings go to `warnings`.
// A cancelled read returns false with an empty message.
bool readEdgeList(const std::string &path, RawGraph &g, ReadError &err,
                  std::vector<std::string> &warnings, Progress &progress);
/// Tables of edges (CSV, TSV; also in UTF-16 and UTF-32).
bool readCsv(const std::string &path, RawGraph &g, ReadError &err,
             std::vector<std::string> &warnings, Progress &progress);
/// The delimiter (',', ';' or '\t') that splits the rows at the start of a table alike; 0
/// when none does.
char tableDelimiter(std::string_view head);
bool readGexf(const std::string &path, RawGraph &g, ReadError &err,
              std::vector<std::string> &warnings, Progress &progress);
/// GEXF through Qt's XML reader, which readGexf leaves the files in other encodings to.
bool readGexfWithQt(const std::string &path, RawGraph &g, ReadError &err,
                    std::vector<std::string> &warnings, Progress &progress);
bool readGraphML(const std::string &path, RawGraph &g, ReadError &err,
                 std::vector<std::string> &warnings, Progress &progress);
/// GraphML through Qt's XML reader, which readGraphML leaves the files in other encodings to.
bool readGraphMLWithQt(const std::string &path, RawGraph &g, ReadError &err,
                       std::vector<std::string> &warnings, Progress &progress);
bool readGml(const std::string &path, RawGraph &g, ReadError &err,
             std::vector<std::string> &warnings, Progress &progress);
bool readPajek(const std::string &path, RawGraph &g, ReadError &err,
               std::vector<std::string> &warnings, Progress &progress);

/// Takes the attributes that name view fields out of raw.attributes into raw's arrays: on
/// nodes x, y, z, size, borderWidth, label (else name, else a text id) and colour (a hex
/// "color" or numeric r, g, b with an optional alpha a); on edges width, label and colour.
/// Numeric "id"s (GML's node numbers) are structure and dropped. Needs raw's node count and
/// edges. Values of those fields that are not finite numbers are ignored, with a warning for
/// each field.
void liftViewAttributes(RawGraph &raw, std::vector<std::string> &warnings);

/// The median distance from a point to its nearest other point (a sample of up to 20000
/// points; coincident and non-finite points ignored); 0 with fewer than two points.
float medianNearestNeighbour(const std::vector<Coord> &pts);

/// The middle value of v (0 when empty).
inline float median(std::vector<float> v) {
    if (v.empty())
        return 0.f;
    auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

} // namespace cvn::io

#endif
