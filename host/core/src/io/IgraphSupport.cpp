// igraph glue: the global session with its error and warning handlers.

#include "IgraphSupport.h"

#include <corvena/io/GraphImport.h>

#include <cstring>

namespace cvn::io::ig {
namespace {
std::string firstError;
std::vector<std::string> *warningOut = nullptr;

bool printable(const char *s) {
    for (; *s; ++s) {
        const auto c = static_cast<unsigned char>(*s);
        if (c < 0x20 && c != '\t')
            return false;
    }
    return true;
}

void onError(const char *reason, const char *, int, igraph_error_t code) {
    // Take the message before emptying igraph's cleanup stack: a reader's message
    // buffer may be on that stack, and IGRAPH_FINALLY_FREE() frees it.
    if (firstError.empty()) {
        if (reason && *reason && printable(reason) && std::strlen(reason) < 500)
            firstError = reason;
        else if (code != IGRAPH_SUCCESS)
            firstError = igraph_strerror(code);
    }
    // igraph's own cleanup stack must be emptied by the handler when it does not abort.
    IGRAPH_FINALLY_FREE();
}

void onWarning(const char *reason, const char *, int) {
    if (warningOut && reason && printable(reason))
        warningOut->push_back(reason);
}

void ensureInitialised() {
    static std::once_flag once;
    std::call_once(once, [] {
        igraph_set_error_handler(onError);
        igraph_set_warning_handler(onWarning);
        igraph_set_attribute_table(&igraph_cattribute_table);
    });
}

std::recursive_mutex &igraphLock() {
    static std::recursive_mutex m;
    return m;
}
} // namespace

Session::Session() : lock_(igraphLock()) {
    ensureInitialised();
    takeError();
}

std::string takeError() {
    std::string e;
    e.swap(firstError);
    return e;
}

WarningSink::WarningSink(std::vector<std::string> &out) {
    warningOut = &out;
}
WarningSink::~WarningSink() {
    warningOut = nullptr;
}

} // namespace cvn::io::ig

namespace cvn {
std::string graphLibraryVersion() {
    const char *text = nullptr;
    int major = 0, minor = 0, patch = 0;
    igraph_version(&text, &major, &minor, &patch);
    return text ? std::string(text) : std::string();
}
} // namespace cvn
