#ifndef FRAMEPLANNER_H
#define FRAMEPLANNER_H

// Which kind of frame the splat renderer draws, decided without GL from the frame's key, the
// last complete picture and the frame times measured: the last maps shown again, a preview
// of them moved with the camera, a full frame, or a piece of a picture drawn over frames.

#include "FrameKey.h"
#include "FrameSettings.h"

#include <cstddef>
#include <limits>
#include <optional>

namespace cvn {

enum class FrameKind {
    Reuse,   ///< nothing the maps depend on changed: the last maps again
    Preview, ///< the camera moved: the last complete maps, moved with it
    Full,    ///< every pass, the whole density
    Piece,   ///< every pass, a range of the edges added to the density of the pieces before
};

/// Edges [first, end) of the edge buffers' order go into the density, cleared first or not.
struct PieceRange {
    std::size_t first = 0, end = std::numeric_limits<std::size_t>::max();
    bool clear = true;
};

struct FramePlan {
    FrameKind kind = FrameKind::Full;
    PieceRange range;
    /// The maps will hold a whole picture (false: a piece with more to come).
    bool complete = true;
    /// The share of the picture's edges in the density after this frame.
    float progress = 1.f;
};

/// What the renderer knows of a frame besides its key.
struct FrameConditions {
    bool settingsApplied = false; ///< the settings were applied this frame: never reuse
    bool timed = false;           ///< a benchmark times the stages: always a full frame
    bool progressive = true;      ///< the widget allows quick frames
    /// The maps held can be moved with the camera (a field exists, no graph colours).
    bool previewable = false;
    /// The density can be drawn in pieces (from the edge buffers: no viewport test, no
    /// graph colours).
    bool refinable = false;
    std::size_t elements = 0; ///< edges or nodes splatted
    std::size_t edges = 0;    ///< edges a piece range divides
    /// The passes over the whole view before any frame is measured, in ms.
    double fixedMsEstimate = 40.0;
};

class FramePlanner {
public:
    /// Where full frames are fast enough, every frame stays one.
    static constexpr std::size_t slowGraphElements = 100000;
    static constexpr double slowFrameMs = 50.0;
    /// A piece holds at least this many edges.
    static constexpr std::size_t smallestPiece = 50000;
    /// Before frames are measured: llvmpipe's density pass costs about this per edge.
    static constexpr double estimatedMsPerEdge = 2e-4;

    void setSettings(const QuickFrameSettings &settings);
    const QuickFrameSettings &settings() const { return settings_; }

    /// The frame to draw; the planner takes it as drawn.
    FramePlan plan(const FrameKey &key, const FrameConditions &conditions);
    /// The camera has been still for the settle time since the last preview: the next frame
    /// is full.
    void cameraSettled() { settled_ = true; }
    /// The time the frame planned last took on screen.
    void frameTime(double milliseconds);
    /// Nothing held is valid any more (a new graph); with measurements, a new view too.
    void forget(bool measurements);

    /// The kind of the frame planned last.
    FrameKind lastKind() const { return lastKind_; }
    /// The key of the complete picture the maps hold, or null.
    const FrameKey *complete() const { return complete_ ? &*complete_ : nullptr; }
    /// A picture is being drawn in pieces.
    bool refining() const { return refinement_.next > 0; }
    /// The frames the last complete picture took: 1, or its pieces.
    int pictureFrames() const { return pictureFrames_; }

    /// What a frame costs: the full-view passes, and each edge counted on top.
    struct FrameCost {
        double fixedMs, perEdgeMs;
    };
    FrameCost frameCost(double fixedMsEstimate) const;

private:
    FramePlan choose(const FrameKey &key, const FrameConditions &c);
    bool previewOn(const FrameConditions &c) const;
    bool refinementOn(const FrameConditions &c) const;
    FramePlan nextPiece(const FrameKey &key, const FrameConditions &c);

    QuickFrameSettings settings_;
    std::optional<FrameKey> complete_;
    bool settled_ = false;
    FrameKind lastKind_ = FrameKind::Full;
    // A picture drawn in pieces: edges [0, next) of total are in the density so far.
    struct Refinement {
        std::optional<FrameKey> key;
        std::size_t next = 0, total = 0;
        int frames = 0;
    } refinement_;
    int pictureFrames_ = 0;
    // Frames timed on screen: the last complete one and the last piece, with their edges.
    struct Measured {
        double ms = -1;
        std::size_t edges = 0;
    } full_, piece_;
    // What the frame planned last was, for the time measured after it.
    enum class Timed { None, Full, Piece } lastTimed_ = Timed::None;
    std::size_t lastEdges_ = 0;
};

} // namespace cvn

#endif
