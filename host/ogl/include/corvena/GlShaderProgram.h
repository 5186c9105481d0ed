#ifndef CORVENA_GLSHADERPROGRAM_H
#define CORVENA_GLSHADERPROGRAM_H

#include <corvena/Color.h>
#include <corvena/GlObjects.h>
#include <corvena/Vector.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace cvn {

/// A GLSL program built from source texts on first activation. A compile or link failure
/// is reported once (qWarning with the program's name and the driver's log); a failed
/// program does nothing when activated, so drawing goes on with the fixed-function
/// pipeline. Without a vertex shader the fixed-function vertex stage runs.
///
/// Uniform setters find uniforms by name (locations cached) and reach the program even
/// when it is not current; unknown names and unbuilt or failed programs are ignored.
/// GL names are released with the context current, by the destructor.
class GlShaderProgram {
public:
    enum ShaderType { Vertex = 0, Fragment = 1 };

    explicit GlShaderProgram(const std::string &name);
    ~GlShaderProgram();
    GlShaderProgram(const GlShaderProgram &) = delete;
    GlShaderProgram &operator=(const GlShaderProgram &) = delete;

    const std::string &getName() const { return name_; }
    /// Sources added after the program was built are ignored (with a warning).
    void addShaderFromSourceCode(ShaderType type, const std::string &source);

    /// Builds on first use, then makes the program current (remembering the one it replaces).
    void activate();
    /// Puts back the program that was current before activate().
    void desactivate();
    bool isLinked() const { return linked_; }
    bool hasFailed() const { return failed_; }
    /// The compile and link log of the last build (empty before).
    const std::string &getLog() const { return log_; }
    GLuint getProgramId() const { return program_.get(); }

    void setUniformFloat(const std::string &name, float value);
    void setUniformBool(const std::string &name, bool value);
    void setUniformInt(const std::string &name, int value);
    void setUniformTextureSampler(const std::string &name, int textureUnit);
    void setUniformFloatArray(const std::string &name, int count, const float *values);
    void setUniformVec3Float(const std::string &name, const Vec3f &v);
    void setUniformVec3Float(const std::string &name, float x, float y, float z);
    /// vec4 of the channels / 255.
    void setUniformColor(const std::string &name, const Color &c);

private:
    bool build();
    GLint location(const std::string &name);
    template <class F> void withProgram(const std::string &name, F &&set);

    std::string name_;
    std::vector<std::pair<ShaderType, std::string>> sources_;
    GlProgram program_;
    bool linked_ = false;
    bool failed_ = false;
    std::string log_;
    GLint previous_ = 0;
    std::unordered_map<std::string, GLint> locations_;
};

} // namespace cvn

#endif
