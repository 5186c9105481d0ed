#ifndef CORVENA_IO_IGRAPHSUPPORT_H
#define CORVENA_IO_IGRAPHSUPPORT_H

// igraph glue: the global session (lock, handlers, first error) and owners of igraph objects.

#include <igraph.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace cvn::io::ig {

/// igraph keeps its handlers and RNG in globals: one import or layout at a time. A session
/// holds that lock, with the non-aborting handlers installed and no error left from before.
class Session {
public:
    Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

private:
    std::lock_guard<std::recursive_mutex> lock_;
};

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

/// Owns one igraph object from a successful init call until it goes out of scope. The init
/// result is kept: after a failed init nothing is owned, the owner tests false and status()
/// says why, so that no caller works on an object igraph never set up.
template <class T, void (*Destroy)(T *)> class Owned {
public:
    /// Owns nothing until an owner is moved in (status IGRAPH_FAILURE).
    Owned() = default;
    /// Runs init(&object, args...), e.g. Owned(igraph_vector_init, 0).
    template <class Init, class... Args>
    explicit Owned(Init init, Args &&...args) : status_(init(&obj_, std::forward<Args>(args)...)) {}
    ~Owned() { reset(); }
    Owned(Owned &&o) noexcept : obj_(o.obj_), status_(std::exchange(o.status_, IGRAPH_FAILURE)) {}
    Owned &operator=(Owned &&o) noexcept {
        if (this != &o) {
            reset();
            obj_ = o.obj_;
            status_ = std::exchange(o.status_, IGRAPH_FAILURE);
        }
        return *this;
    }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;

    explicit operator bool() const { return status_ == IGRAPH_SUCCESS; }
    igraph_error_t status() const { return status_; }
    T *get() { return &obj_; }
    const T *get() const { return &obj_; }
    T &operator*() { return obj_; }
    const T &operator*() const { return obj_; }
    T *operator->() { return &obj_; }
    const T *operator->() const { return &obj_; }

private:
    void reset() {
        if (status_ == IGRAPH_SUCCESS)
            Destroy(&obj_);
        status_ = IGRAPH_FAILURE;
    }

    T obj_{};
    igraph_error_t status_ = IGRAPH_FAILURE;
};

using Vector = Owned<igraph_vector_t, igraph_vector_destroy>;
using VectorInt = Owned<igraph_vector_int_t, igraph_vector_int_destroy>;
using VectorBool = Owned<igraph_vector_bool_t, igraph_vector_bool_destroy>;
using StrVector = Owned<igraph_strvector_t, igraph_strvector_destroy>;
using Matrix = Owned<igraph_matrix_t, igraph_matrix_destroy>;
using Graph = Owned<igraph_t, igraph_destroy>;

} // namespace cvn::io::ig

#endif
