/*
 * Builds a shader program from collected sources on first use, switches it on and off and sets its
 * uniforms. Sources have to be added before the first activation or uniform call, since either one
 * starts the build; once that has linked or failed, the outcome is kept and further sources are
 * refused. Activation remembers the program that was current so that desactivate can bring it
 * back.
 */
#include <corvena/GlShaderProgram.h>

#include "GlContext.h"

#include <QtGlobal>

namespace cvn {

namespace {
std::string shaderLog(GLuint shader) {
    GLint len = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
    // The reported length counts the terminating null and is 0 when there is no log, so the buffer
    // has at least one character and is cut at the null afterwards.
    std::string log(static_cast<std::size_t>(std::max(len, 1)), '\0');
    glGetShaderInfoLog(shader, len, nullptr, log.data());
    log.resize(std::char_traits<char>::length(log.c_str()));
    return log;
}

std::string programLog(GLuint program) {
    GLint len = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<std::size_t>(std::max(len, 1)), '\0');
    glGetProgramInfoLog(program, len, nullptr, log.data());
    log.resize(std::char_traits<char>::length(log.c_str()));
    return log;
}

const char *stageName(GlShaderProgram::ShaderType t) {
    return t == GlShaderProgram::Vertex ? "vertex" : "fragment";
}
} // namespace

GlShaderProgram::GlShaderProgram(const std::string &name) : name_(name) {}

GlShaderProgram::~GlShaderProgram() {
    // Without a current context the name cannot be deleted; it goes with its context.
    if (!glcontext::current())
        program_.release();
}

void GlShaderProgram::addShaderFromSourceCode(ShaderType type, const std::string &source) {
    if (linked_ || failed_) {
        qWarning("corvena: shader program \"%s\" is already built; source ignored", name_.c_str());
        return;
    }
    if (type != Vertex && type != Fragment) {
        qWarning("corvena: shader program \"%s\": unknown shader type %d", name_.c_str(),
                 int(type));
        return;
    }
    sources_.emplace_back(type, source);
}

bool GlShaderProgram::build() {
    // A failed build is not tried again: linked_ is still false and is returned at once, so a
    // broken shader warns once and not on every activation.
    if (linked_ || failed_)
        return linked_;
    // glCreateProgram is a function pointer that GLEW fills in, so it is null until GLEW has been
    // initialised.
    if (!glcontext::current() || !glCreateProgram) {
        qWarning("corvena: shader program \"%s\" needs a current context with GLEW set up",
                 name_.c_str());
        return false; // not marked failed: a later activation with a context may build it
    }
    log_.clear();
    GlProgram program(glCreateProgram());
    std::vector<GlShader> shaders;
    bool ok = !sources_.empty();
    if (!ok)
        log_ = "no shader source";
    // The loop goes on after a shader fails to compile, so the log gathers the errors of every
    // stage before the build is given up.
    for (const auto &[type, text] : sources_) {
        GlShader shader(glCreateShader(type == Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER));
        const char *src = text.c_str();
        glShaderSource(shader.get(), 1, &src, nullptr);
        glCompileShader(shader.get());
        GLint status = GL_FALSE;
        glGetShaderiv(shader.get(), GL_COMPILE_STATUS, &status);
        if (status != GL_TRUE) {
            ok = false;
            log_ += std::string(stageName(type)) + " shader: " + shaderLog(shader.get());
        }
        glAttachShader(program.get(), shader.get());
        shaders.push_back(std::move(shader));
    }
    if (ok) {
        glLinkProgram(program.get());
        GLint status = GL_FALSE;
        glGetProgramiv(program.get(), GL_LINK_STATUS, &status);
        if (status != GL_TRUE) {
            ok = false;
            log_ += "link: " + programLog(program.get());
        }
    }
    // GL keeps a deleted shader for as long as it is attached to a program, so the shaders are
    // detached to let them go when the vector is destroyed.
    for (const GlShader &s : shaders)
        glDetachShader(program.get(), s.get());
    if (!ok) {
        failed_ = true;
        qWarning("corvena: shader program \"%s\" failed to build:\n%s", name_.c_str(),
                 log_.c_str());
        return false;
    }
    // program_ is filled only after a successful link; on the failure path above it is left
    // untouched.
    program_ = std::move(program);
    linked_ = true;
    return true;
}

void GlShaderProgram::activate() {
    if (!build())
        return;
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // Activating twice in a row must not record this program as its own predecessor, or
    // desactivate would leave it bound.
    if (GLuint(current) != program_.get())
        previous_ = current;
    glUseProgram(program_.get());
}

void GlShaderProgram::desactivate() {
    if (!linked_)
        return;
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // If another program has been made current since the activation, it is left in place.
    if (GLuint(current) == program_.get())
        glUseProgram(GLuint(previous_));
    previous_ = 0;
}

GLint GlShaderProgram::location(const std::string &name) {
    auto it = locations_.find(name);
    // A result of -1, for a name that is no active uniform, is cached too, so GL is asked once per
    // name. The program is linked only once, so cached locations stay valid.
    if (it == locations_.end())
        it = locations_.emplace(name, glGetUniformLocation(program_.get(), name.c_str())).first;
    return it->second;
}

// Runs set with this program current, building it first if needed, and leaves the caller's program
// current afterwards. A failed build or an unknown uniform skips set without a message.
template <class F> void GlShaderProgram::withProgram(const std::string &name, F &&set) {
    if (!build())
        return;
    const GLint loc = location(name);
    if (loc < 0)
        return;
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    if (GLuint(current) == program_.get()) {
        set(loc);
        return;
    }
    // glUniform writes to the current program only; switch briefly.
    glUseProgram(program_.get());
    set(loc);
    glUseProgram(GLuint(current));
}

void GlShaderProgram::setUniformFloat(const std::string &name, float value) {
    withProgram(name, [&](GLint l) { glUniform1f(l, value); });
}
void GlShaderProgram::setUniformBool(const std::string &name, bool value) {
    withProgram(name, [&](GLint l) { glUniform1i(l, value ? 1 : 0); });
}
void GlShaderProgram::setUniformInt(const std::string &name, int value) {
    withProgram(name, [&](GLint l) { glUniform1i(l, value); });
}
// A sampler takes the number of a texture unit, not a texture name: 0 stands for GL_TEXTURE0.
void GlShaderProgram::setUniformTextureSampler(const std::string &name, int unit) {
    withProgram(name, [&](GLint l) { glUniform1i(l, unit); });
}
void GlShaderProgram::setUniformFloatArray(const std::string &name, int count,
                                           const float *values) {
    if (count <= 0 || !values)
        return;
    withProgram(name, [&](GLint l) { glUniform1fv(l, count, values); });
}
void GlShaderProgram::setUniformVec3Float(const std::string &name, const Vec3f &v) {
    withProgram(name, [&](GLint l) { glUniform3f(l, v[0], v[1], v[2]); });
}
void GlShaderProgram::setUniformVec3Float(const std::string &name, float x, float y, float z) {
    withProgram(name, [&](GLint l) { glUniform3f(l, x, y, z); });
}
void GlShaderProgram::setUniformColor(const std::string &name, const Color &c) {
    withProgram(name, [&](GLint l) {
        // GL expects channels from 0 to 1, so 51 becomes 0.2 and 255 becomes 1.
        glUniform4f(l, c.getR() / 255.f, c.getG() / 255.f, c.getB() / 255.f, c.getA() / 255.f);
    });
}

} // namespace cvn
