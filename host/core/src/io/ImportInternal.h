#ifndef CORVENA_IO_IMPORTINTERNAL_H
#define CORVENA_IO_IMPORTINTERNAL_H

// What the format readers hand to the common builder: plain arrays, NaN for "not in the file".

#include <corvena/io/GraphImport.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cvn::io {

inline constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

struct RawAttribute {
    std::string name;
    bool onNodes = true;
    bool numeric = true;
    std::vector<double> numbers; // per element when numeric
    std::vector<std::string> texts;
};

struct RawGraph {
    unsigned nodeCount = 0;
    std::vector<std::pair<unsigned, unsigned>> edges;
    // Per node, resized to nodeCount (or left empty when the file has none of them).
    std::vector<float> x, y, z;
    std::vector<float> width, height; // node size
    std::vector<std::optional<Color>> nodeColor, borderColor;
    std::vector<std::string> labels;
    // Per edge, likewise.
    std::vector<std::optional<Color>> edgeColor;
    std::vector<float> edgeWidth;
    std::vector<std::vector<Coord>> bends;
    std::vector<std::string> edgeLabels;
    std::vector<RawAttribute> attributes;
};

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

private:
    const ImportOptions &options_;
    bool cancelled_ = false;
};

// Readers: return false with err set on failure; warnings go to `warnings`.
// A cancelled read returns false with an empty message.
bool readEdgeList(const std::string &path, RawGraph &g, ReadError &err,
                  std::vector<std::string> &warnings, Progress &progress);
bool readGexf(const std::string &path, RawGraph &g, ReadError &err,
              std::vector<std::string> &warnings, Progress &progress);
bool readGraphML(const std::string &path, RawGraph &g, ReadError &err,
                 std::vector<std::string> &warnings, Progress &progress);
bool readGml(const std::string &path, RawGraph &g, ReadError &err,
             std::vector<std::string> &warnings, Progress &progress);
bool readPajek(const std::string &path, RawGraph &g, ReadError &err,
               std::vector<std::string> &warnings, Progress &progress);

/// Parses "#RGB", "#RRGGBB" or "#RRGGBBAA" (the '#' optional).
std::optional<Color> parseHexColor(const std::string &s);
/// A locale-independent full-string number; nullopt when s is not one.
std::optional<double> parseNumber(const char *begin, const char *end);
inline std::optional<double> parseNumber(const std::string &s) {
    return parseNumber(s.data(), s.data() + s.size());
}
inline std::uint8_t clampChannel(double v) {
    if (!(v >= 0))
        return 0;
    return v >= 255 ? 255 : static_cast<std::uint8_t>(std::lround(v));
}

// igraph glue, used under the global import lock.
namespace ig {
/// Installs the non-aborting error and warning handlers and the attribute table once.
void ensureInitialised();
/// The first error igraph reported since the last call, and clears it.
std::string takeError();
/// Collects warnings igraph reports while `sink` is alive.
class WarningSink {
public:
    explicit WarningSink(std::vector<std::string> &out);
    ~WarningSink();
    WarningSink(const WarningSink &) = delete;
    WarningSink &operator=(const WarningSink &) = delete;
};
} // namespace ig

} // namespace cvn::io

#endif
