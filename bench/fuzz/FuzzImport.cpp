// Feeds one input to importGraph through a file with the format's extension (FUZZ_EXTENSION).
// Any result is fine as long as it is a graph or an error; a crash, a hang or a graph with
// non-finite positions is a fault. Without CORVENA_FUZZ_LAYOUT=1 in the environment the
// import is cancelled when the layout of a coordinate-less graph starts: the layout's run time
// grows with the square of the node count and would take most of the fuzzing time.

#include <corvena/Property.h>
#include <corvena/io/GraphImport.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// One file per process, rewritten for each input.
const std::string &inputPath() {
    static const std::string path = [] {
        const char *dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/corvena-fuzz-" +
               std::to_string(::getpid()) + FUZZ_EXTENSION;
    }();
    return path;
}

struct RemoveAtExit {
    ~RemoveAtExit() { std::remove(inputPath().c_str()); }
} removeAtExit;

bool withLayout() {
    static const bool on = [] {
        const char *v = std::getenv("CORVENA_FUZZ_LAYOUT");
        return v && std::strcmp(v, "1") == 0;
    }();
    return on;
}

[[noreturn]] void fault(const char *what) {
    std::fprintf(stderr, "fuzz_import: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    {
        std::unique_ptr<std::FILE, FileCloser> f(std::fopen(inputPath().c_str(), "wb"));
        if (!f)
            fault("cannot write the input file");
        if (size > 0 && std::fwrite(data, 1, size, f.get()) != size)
            fault("cannot write the input file");
    }
    cvn::ImportOptions options;
    if (!withLayout())
        options.progress = [](double, const std::string &stage) { return stage != "layout"; };
    const cvn::ImportResult r = cvn::importGraph(inputPath(), options);
    if (r.cancelled)
        return 0;
    if (!r.ok()) {
        if (r.error.empty())
            fault("neither a graph nor an error");
        return 0;
    }
    const cvn::Graph &g = *r.graph;
    if (g.numberOfNodes() == 0)
        fault("a graph without nodes");
    const auto *layout = g.findProperty<cvn::LayoutProperty>(cvn::viewprop::Layout);
    if (!layout)
        fault("a graph without a layout");
    for (cvn::node n : g.nodes())
        if (!layout->getNodeValue(n).isFinite())
            fault("a node position is not finite");
    return 0;
}
