#include "platform/render/GlRenderer.h"

#include "platform/log/Log.h"
#include "platform/render/Resources.h"
#include "platform/render/Shaders.h"

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_map>

namespace sparescope::platform {

namespace {

constexpr int INSTANCE_FLOATS = 16 + 9;  // model matrix, then normal matrix
constexpr GLsizei INSTANCE_STRIDE = INSTANCE_FLOATS * sizeof(float);
constexpr int SHADOW_MAP_SIZE = 2048;
constexpr int MAX_IMAGE_SIZE = 8192;
constexpr int OPAQUE_QUEUE_LIMIT = 2500;
constexpr glm::vec3 AMBIENT{0.28f, 0.28f, 0.30f};
constexpr float SHADOW_STRENGTH = 0.85f;

struct ShaderName {
  std::string_view name;
  ShaderKind kind;
};
constexpr ShaderName SHADER_NAMES[] = {
    {"QVLT/QVLT MatCap_NEW", ShaderKind::MatCap},
    {"Specular", ShaderKind::Specular},
    {"Standard", ShaderKind::Standard},
    {"Ciconia Studio/Double Sided/Standard/Diffuse Bump", ShaderKind::DoubleSided},
    {"Ciconia Studio/Double Sided/Transparent/Diffuse Bump2", ShaderKind::DoubleSidedTransparent},
    {"Flat With Shadows", ShaderKind::Flat},
    {"Transparent/Diffuse", ShaderKind::TransparentDiffuse},
};

bool IsBlendedKind(ShaderKind kind) {
  return kind == ShaderKind::TransparentDiffuse || kind == ShaderKind::DoubleSidedTransparent;
}

GLenum BlendFactor(int code) {
  static constexpr GLenum FACTORS[] = {GL_ZERO,
                                       GL_ONE,
                                       GL_DST_COLOR,
                                       GL_SRC_COLOR,
                                       GL_ONE_MINUS_DST_COLOR,
                                       GL_SRC_ALPHA,
                                       GL_ONE_MINUS_SRC_COLOR,
                                       GL_DST_ALPHA,
                                       GL_ONE_MINUS_DST_ALPHA,
                                       GL_SRC_ALPHA_SATURATE,
                                       GL_ONE_MINUS_SRC_ALPHA};
  return FACTORS[code];
}

// Material property names, made once: the material lookups take std::string, and a name past
// the small-string size would allocate on every material bind.
struct PropertyNames {
  const std::string COLOR{"_Color"};
  const std::string SHININESS{"_Shininess"};
  const std::string SPEC_COLOR{"_SpecColor"};
  const std::string GLOSSINESS{"_Glossiness"};
  const std::string METALLIC{"_Metallic"};
  const std::string CUTOFF{"_Cutoff"};
  const std::string SOURCE_BLEND{"_SrcBlend"};
  const std::string DESTINATION_BLEND{"_DstBlend"};
  const std::string Z_WRITE{"_ZWrite"};
  const std::string MAIN_TEXTURE{"_MainTex"};
  const std::string MATCAP_TEXTURE{"_MatCap"};
  const std::string ALPHA_TEST_KEYWORD{"_ALPHATEST_ON"};
  const std::string PREMULTIPLY_KEYWORD{"_ALPHAPREMULTIPLY_ON"};
};
const PropertyNames& Names() {
  static const PropertyNames names;
  return names;
}

struct Program {
  GLuint id = 0;
  // Set once building it failed (logged then), so it is not tried again.
  bool failed = false;
  GLint viewProjection = -1;
  GLint view = -1;
  GLint shadowViewProjection = -1;
  GLint color = -1;
  GLint cameraPosition = -1;
  GLint toCamera = -1;
  GLint toLight = -1;
  GLint lightColor = -1;
  GLint ambient = -1;
  GLint specColor = -1;
  GLint shininess = -1;
  GLint glossiness = -1;
  GLint metallic = -1;
  GLint cutoff = -1;
  GLint alphaTest = -1;
  GLint premultiply = -1;
  GLint shadowStrength = -1;
  // The pass whose frame uniforms this program holds.
  std::uint64_t passSet = 0;
};

struct GpuMesh {
  std::weak_ptr<const Mesh> mesh;
  std::uint32_t version = 0;
  GLuint vao = 0;
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  GLsizei indexCount = 0;
  bool known = false;
  bool valid = false;
};

struct GpuTexture {
  std::weak_ptr<const Texture> texture;
  GLuint id = 0;
};

struct DrawItem {
  const Node* node;
  const Material* material;
  GpuMesh* gpu;
  ShaderKind kind;
  int queue;
  float distance2;
};

struct Batch {
  GpuMesh* gpu;
  const Material* material;
  ShaderKind kind;
  bool transparentPass;
  int firstInstance;
  int count;
};

// The blend, depth and cull state last set, so batches change only what differs.
struct GlState {
  bool blend = false;
  GLenum source = GL_ONE;
  GLenum destination = GL_ZERO;
  bool depthWrite = true;
  bool cull = true;
};

GLuint CompileStage(GLenum stage, const std::string& source, ShaderKind kind) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char message[2048] = {};
    glGetShaderInfoLog(shader, sizeof message, nullptr, message);
    Log::Error("GlRenderer: shader " + std::to_string(static_cast<int>(kind)) +
               (stage == GL_VERTEX_SHADER ? " vertex" : " fragment") + " stage failed: " + message);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Uploads the smaller levels of the texture bound now, each texel the mean of the 2x2 texels
// above it (the last row or column repeated where a size is odd). glGenerateMipmap would cost
// a software driver about 90 ms the first time, as it builds its blit shaders then.
void UploadMipmapLevels(int width, int height, const std::vector<std::uint8_t>& pixels) {
  std::vector<std::uint8_t> level = pixels;
  std::vector<std::uint8_t> next;
  for (int index = 1; width > 1 || height > 1; ++index) {
    const int nextWidth = std::max(width / 2, 1);
    const int nextHeight = std::max(height / 2, 1);
    next.assign(static_cast<std::size_t>(nextWidth) * nextHeight * 4, 0);
    for (int y = 0; y < nextHeight; ++y) {
      const std::size_t row0 = static_cast<std::size_t>(std::min(2 * y, height - 1)) * width;
      const std::size_t row1 = static_cast<std::size_t>(std::min(2 * y + 1, height - 1)) * width;
      for (int x = 0; x < nextWidth; ++x) {
        const std::size_t x0 = static_cast<std::size_t>(std::min(2 * x, width - 1));
        const std::size_t x1 = static_cast<std::size_t>(std::min(2 * x + 1, width - 1));
        const std::size_t out = (static_cast<std::size_t>(y) * nextWidth + x) * 4;
        for (std::size_t channel = 0; channel < 4; ++channel) {
          const int sum = level[(row0 + x0) * 4 + channel] + level[(row0 + x1) * 4 + channel] +
                          level[(row1 + x0) * 4 + channel] + level[(row1 + x1) * 4 + channel];
          next[out + channel] = static_cast<std::uint8_t>((sum + 2) / 4);
        }
      }
    }
    glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA8, nextWidth, nextHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, next.data());
    level.swap(next);
    width = nextWidth;
    height = nextHeight;
  }
}

}  // namespace

struct GlRenderer::Impl {
  bool ready = false;
  bool gles = false;
  std::array<Program, SHADER_KIND_COUNT> programs{};
  std::unordered_map<std::uint64_t, GpuMesh> meshes;
  std::unordered_map<const Texture*, GpuTexture> textures;
  std::unordered_map<std::string, ShaderKind> shaderKinds;
  std::set<std::string> loggedShaders;
  GLuint whiteTexture = 0;
  GLuint matcapTexture = 0;
  std::shared_ptr<const Texture> defaultMatCap;
  GLuint instanceBuffer = 0;
  std::size_t instanceCapacity = 0;
  GLuint shadowFramebuffer = 0;
  GLuint shadowTexture = 0;
  GLint maxSamples = 1;
  bool loggedWireframe = false;
  GlState state;
  std::uint64_t pass = 0;

  // Offscreen target.
  int targetWidth = 0;
  int targetHeight = 0;
  int targetSamples = 0;
  GLuint framebuffer = 0;
  GLuint colorBuffer = 0;
  GLuint depthBuffer = 0;
  GLuint resolveFramebuffer = 0;
  GLuint resolveColor = 0;

  // Reused every frame, so drawing allocates nothing once they have grown.
  std::vector<const Node*> stack;
  std::vector<DrawItem> items;
  std::vector<DrawItem> transparentItems;
  std::vector<Batch> batches;
  std::vector<float> instanceData;

  const DirectionalLight* light = nullptr;
  bool hasLight = false;
  DirectionalLight sceneLight;

  bool BuildProgram(ShaderKind kind);
  Program* ProgramOf(ShaderKind kind);
  ShaderKind KindOf(const std::string& shaderName);
  GpuMesh* Upload(const std::shared_ptr<const Mesh>& mesh, const Node& node, RenderStats& stats);
  GLuint TextureFor(const std::shared_ptr<const Texture>& texture);
  void Collect(const Scene& scene, const Camera& camera, RenderStats& stats);
  void BuildBatches();
  void UploadInstances();
  void ApplyState(const GlState& wanted);
  void SetPassUniforms(Program& program, const glm::mat4& viewProjection, const glm::mat4& view,
                       const glm::vec3& cameraPosition, const glm::vec4& toCamera,
                       const glm::vec3& toLight, const glm::vec3& lightColor,
                       const glm::mat4& shadowViewProjection, float shadowStrength);
  void BindMaterial(const Program& program, const Material& material, ShaderKind kind,
                    bool transparentPass, bool shadowBound);
  void DrawBatch(const Batch& batch, RenderStats& stats, bool shadowPass);
  bool RenderShadowMap(const glm::vec3& toLight, glm::mat4& shadowViewProjection,
                       RenderStats& stats);
  bool EnsureTarget(int width, int height, int samples);
  void DeleteTarget();
  void Sweep();
  bool DrawCamera(const Scene& scene, const Camera& camera, int width, int height,
                  GLuint targetFramebuffer, bool wireframe, RenderStats& stats);
};

bool GlRenderer::Impl::BuildProgram(ShaderKind kind) {
  const int index = static_cast<int>(kind);
  GLuint vertex = CompileStage(GL_VERTEX_SHADER, VertexShaderSource(kind, gles), kind);
  GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, FragmentShaderSource(kind, gles), kind);
  if (vertex == 0 || fragment == 0) {
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return false;
  }
  Program& program = programs[index];
  program.id = glCreateProgram();
  glAttachShader(program.id, vertex);
  glAttachShader(program.id, fragment);
  glLinkProgram(program.id);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char message[2048] = {};
    glGetProgramInfoLog(program.id, sizeof message, nullptr, message);
    Log::Error("GlRenderer: shader " + std::to_string(index) + " failed to link: " + message);
    glDeleteProgram(program.id);
    program.id = 0;
    return false;
  }
  const GLuint id = program.id;
  program.viewProjection = glGetUniformLocation(id, "uViewProjection");
  program.view = glGetUniformLocation(id, "uView");
  program.shadowViewProjection = glGetUniformLocation(id, "uShadowViewProjection");
  program.color = glGetUniformLocation(id, "uColor");
  program.cameraPosition = glGetUniformLocation(id, "uCameraPosition");
  program.toCamera = glGetUniformLocation(id, "uToCamera");
  program.toLight = glGetUniformLocation(id, "uToLight");
  program.lightColor = glGetUniformLocation(id, "uLightColor");
  program.ambient = glGetUniformLocation(id, "uAmbient");
  program.specColor = glGetUniformLocation(id, "uSpecColor");
  program.shininess = glGetUniformLocation(id, "uShininess");
  program.glossiness = glGetUniformLocation(id, "uGlossiness");
  program.metallic = glGetUniformLocation(id, "uMetallic");
  program.cutoff = glGetUniformLocation(id, "uCutoff");
  program.alphaTest = glGetUniformLocation(id, "uAlphaTest");
  program.premultiply = glGetUniformLocation(id, "uPremultiply");
  program.shadowStrength = glGetUniformLocation(id, "uShadowStrength");
  glUseProgram(id);
  glUniform1i(glGetUniformLocation(id, "uMainTex"), 0);
  glUniform1i(glGetUniformLocation(id, "uMatCap"), 1);
  glUniform1i(glGetUniformLocation(id, "uShadowMap"), 2);
  glUseProgram(0);
  return true;
}

// Programs are built the first time a frame needs them, as a driver takes milliseconds for
// each and most models use one or two lighting models of the nine.
Program* GlRenderer::Impl::ProgramOf(ShaderKind kind) {
  Program& program = programs[static_cast<int>(kind)];
  if (program.id == 0 && !program.failed && !BuildProgram(kind)) {
    program.failed = true;
    Log::Error("GlRenderer: shader " + std::to_string(static_cast<int>(kind)) +
               (kind == ShaderKind::Default       ? " unusable; its materials are not drawn"
                : kind == ShaderKind::ShadowDepth ? " unusable; drawing without shadows"
                                                  : " unusable; its materials are drawn with the "
                                                    "default shader"));
  }
  return program.failed ? nullptr : &program;
}

ShaderKind GlRenderer::Impl::KindOf(const std::string& shaderName) {
  if (const auto it = shaderKinds.find(shaderName); it != shaderKinds.end()) {
    return it->second;
  }
  ShaderKind kind = ShaderKind::Default;
  bool known = false;
  for (const ShaderName& entry : SHADER_NAMES) {
    if (entry.name == shaderName) {
      kind = entry.kind;
      known = true;
    }
  }
  if (!known && loggedShaders.insert(shaderName).second) {
    Log::Warning("GlRenderer: unknown shader \"" + shaderName +
                 "\", drawn with the default shader");
  }
  shaderKinds.emplace(shaderName, kind);
  return kind;
}

GpuMesh* GlRenderer::Impl::Upload(const std::shared_ptr<const Mesh>& mesh, const Node& node,
                                  RenderStats& stats) {
  GpuMesh& gpu = meshes[mesh->Id()];
  if (gpu.known && gpu.version == mesh->Version()) {
    return &gpu;
  }
  // An invalid mesh keeps its entry too, so it is checked and logged once per version.
  gpu.known = true;
  gpu.mesh = mesh;
  gpu.version = mesh->Version();
  gpu.valid = mesh->IsValid();
  gpu.indexCount = 0;
  if (!gpu.valid) {
    Log::Error("GlRenderer: mesh of node \"" + node.Name() + "\" has invalid data, not drawn");
    return &gpu;
  }
  if (gpu.vao == 0) {
    glGenVertexArrays(1, &gpu.vao);
    glGenBuffers(1, &gpu.vertexBuffer);
    glGenBuffers(1, &gpu.indexBuffer);
  }
  ++stats.meshUploads;
  const std::size_t count = mesh->positions.size();
  const std::size_t positionBytes = count * sizeof(glm::vec3);
  const std::size_t normalBytes = mesh->normals.size() * sizeof(glm::vec3);
  const std::size_t uvBytes = mesh->uvs.size() * sizeof(glm::vec2);
  glBindVertexArray(gpu.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positionBytes + normalBytes + uvBytes),
               nullptr, GL_STATIC_DRAW);
  if (positionBytes > 0) {
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(positionBytes),
                    mesh->positions.data());
  }
  if (normalBytes > 0) {
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(positionBytes),
                    static_cast<GLsizeiptr>(normalBytes), mesh->normals.data());
  }
  if (uvBytes > 0) {
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(positionBytes + normalBytes),
                    static_cast<GLsizeiptr>(uvBytes), mesh->uvs.data());
  }
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  if (normalBytes > 0) {
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void*>(positionBytes));
  } else {
    glDisableVertexAttribArray(1);
  }
  if (uvBytes > 0) {
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void*>(positionBytes + normalBytes));
  } else {
    glDisableVertexAttribArray(2);
  }
  for (GLuint location = 3; location <= 9; ++location) {
    glEnableVertexAttribArray(location);
    glVertexAttribDivisor(location, 1);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(std::uint32_t)),
               mesh->indices.empty() ? nullptr : mesh->indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  gpu.indexCount = static_cast<GLsizei>(mesh->indices.size());
  return &gpu;
}

GLuint GlRenderer::Impl::TextureFor(const std::shared_ptr<const Texture>& texture) {
  if (!texture) {
    return 0;
  }
  const auto* image = dynamic_cast<const ImageTexture*>(texture.get());
  if (image == nullptr) {
    return 0;
  }
  GpuTexture& gpu = textures[texture.get()];
  // The same address may be a new texture once the old one is gone.
  const auto owner = gpu.texture.lock();
  if (gpu.id != 0 && owner == texture) {
    return gpu.id;
  }
  if (gpu.id == 0) {
    glGenTextures(1, &gpu.id);
  }
  gpu.texture = texture;
  glBindTexture(GL_TEXTURE_2D, gpu.id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->Width(), image->Height(), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image->Pixels().data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (image->Mipmaps()) {
    UploadMipmapLevels(image->Width(), image->Height(), image->Pixels());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  return gpu.id;
}

void GlRenderer::Impl::Sweep() {
  for (auto it = meshes.begin(); it != meshes.end();) {
    if (it->second.mesh.expired()) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vertexBuffer);
      glDeleteBuffers(1, &it->second.indexBuffer);
      it = meshes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures.begin(); it != textures.end();) {
    if (it->second.texture.expired()) {
      glDeleteTextures(1, &it->second.id);
      it = textures.erase(it);
    } else {
      ++it;
    }
  }
}

void GlRenderer::Impl::Collect(const Scene& scene, const Camera& camera, RenderStats& stats) {
  items.clear();
  transparentItems.clear();
  stack.clear();
  const auto& roots = scene.Roots();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    stack.push_back(*it);
  }
  const glm::vec3 eye = camera.Position();
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (!node->ActiveSelf()) {
      continue;
    }
    const auto& children = node->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      stack.push_back(*it);
    }
    const MeshRenderer* renderer = node->GetRenderer();
    const MeshHolder* holder = node->GetMeshHolder();
    if (renderer == nullptr || !renderer->enabled || !renderer->material || holder == nullptr ||
        !holder->mesh || (camera.layerMask & (1u << node->Layer())) == 0) {
      continue;
    }
    GpuMesh* gpu = Upload(holder->mesh, *node, stats);
    if (!gpu->valid) {
      ++stats.skippedMeshes;
      continue;
    }
    if (gpu->indexCount == 0) {
      continue;
    }
    const Material& material = *renderer->material;
    ShaderKind kind = KindOf(material.shaderName);
    if (ProgramOf(kind) == nullptr) {
      kind = ShaderKind::Default;
      if (ProgramOf(kind) == nullptr) {
        continue;
      }
    }
    const int ownQueue =
        IsBlendedKind(kind) ? Material::QUEUE_TRANSPARENT : Material::QUEUE_GEOMETRY;
    int queue = material.renderQueue < 0 ? ownQueue : material.renderQueue;
    if (IsBlendedKind(kind)) {
      queue = std::max(queue, Material::QUEUE_TRANSPARENT);
    }
    const glm::vec3 center =
        glm::vec3(node->WorldMatrix() * glm::vec4(holder->mesh->bounds.Center(), 1.0f));
    const glm::vec3 offset = center - eye;
    const DrawItem item{node, &material, gpu, kind, queue, glm::dot(offset, offset)};
    (queue > OPAQUE_QUEUE_LIMIT ? transparentItems : items).push_back(item);
  }
}

void GlRenderer::Impl::BuildBatches() {
  std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.queue != b.queue) {
      return a.queue < b.queue;
    }
    if (a.kind != b.kind) {
      return a.kind < b.kind;
    }
    if (a.material != b.material) {
      return std::less<const Material*>()(a.material, b.material);
    }
    return std::less<const GpuMesh*>()(a.gpu, b.gpu);
  });
  // Stable, so equally distant transparent objects keep scene order from frame to frame.
  std::stable_sort(transparentItems.begin(), transparentItems.end(),
                   [](const DrawItem& a, const DrawItem& b) {
                     if (a.queue != b.queue) {
                       return a.queue < b.queue;
                     }
                     return a.distance2 > b.distance2;
                   });
  batches.clear();
  instanceData.clear();
  int instance = 0;
  auto append = [&](const DrawItem& item, bool transparentPass) {
    const glm::mat4& model = item.node->WorldMatrix();
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    const float* modelValues = glm::value_ptr(model);
    instanceData.insert(instanceData.end(), modelValues, modelValues + 16);
    const float* normalValues = glm::value_ptr(normalMatrix);
    instanceData.insert(instanceData.end(), normalValues, normalValues + 9);
    Batch* last = batches.empty() ? nullptr : &batches.back();
    if (!transparentPass && last != nullptr && !last->transparentPass && last->gpu == item.gpu &&
        last->material == item.material && item.material->enableInstancing) {
      ++last->count;
    } else {
      batches.push_back({item.gpu, item.material, item.kind, transparentPass, instance, 1});
    }
    ++instance;
  };
  for (const DrawItem& item : items) {
    append(item, false);
  }
  for (const DrawItem& item : transparentItems) {
    append(item, true);
  }
}

void GlRenderer::Impl::UploadInstances() {
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  const std::size_t bytes = instanceData.size() * sizeof(float);
  if (bytes > instanceCapacity) {
    instanceCapacity = std::max(bytes, instanceCapacity * 2);
  }
  // A fresh store each frame, so the driver need not wait for last frame's draws.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity), nullptr, GL_STREAM_DRAW);
  if (bytes > 0) {
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instanceData.data());
  }
}

void GlRenderer::Impl::ApplyState(const GlState& wanted) {
  if (wanted.blend != state.blend) {
    (wanted.blend ? glEnable : glDisable)(GL_BLEND);
  }
  if (wanted.blend &&
      (wanted.source != state.source || wanted.destination != state.destination || !state.blend)) {
    // Alpha always composites "over", so images read back stay opaque where opaque
    // geometry lies under transparent geometry.
    glBlendFuncSeparate(wanted.source, wanted.destination, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (wanted.depthWrite != state.depthWrite) {
    glDepthMask(wanted.depthWrite ? GL_TRUE : GL_FALSE);
  }
  if (wanted.cull != state.cull) {
    (wanted.cull ? glEnable : glDisable)(GL_CULL_FACE);
  }
  state = wanted;
}

void GlRenderer::Impl::SetPassUniforms(Program& program, const glm::mat4& viewProjection,
                                       const glm::mat4& view, const glm::vec3& cameraPosition,
                                       const glm::vec4& toCamera, const glm::vec3& toLight,
                                       const glm::vec3& lightColor,
                                       const glm::mat4& shadowViewProjection,
                                       float shadowStrength) {
  if (program.passSet == pass) {
    return;
  }
  program.passSet = pass;
  glUniformMatrix4fv(program.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniformMatrix4fv(program.view, 1, GL_FALSE, glm::value_ptr(view));
  glUniformMatrix4fv(program.shadowViewProjection, 1, GL_FALSE,
                     glm::value_ptr(shadowViewProjection));
  glUniform3fv(program.cameraPosition, 1, glm::value_ptr(cameraPosition));
  glUniform4fv(program.toCamera, 1, glm::value_ptr(toCamera));
  glUniform3fv(program.toLight, 1, glm::value_ptr(toLight));
  glUniform3fv(program.lightColor, 1, glm::value_ptr(lightColor));
  glUniform3fv(program.ambient, 1, glm::value_ptr(AMBIENT));
  glUniform1f(program.shadowStrength, shadowStrength);
}

void GlRenderer::Impl::BindMaterial(const Program& program, const Material& material,
                                    ShaderKind kind, bool transparentPass, bool shadowBound) {
  const PropertyNames& names = Names();
  const glm::vec4 color = material.GetColor(names.COLOR);
  glUniform4fv(program.color, 1, glm::value_ptr(color));
  GlState wanted;
  wanted.cull = kind != ShaderKind::DoubleSided && kind != ShaderKind::DoubleSidedTransparent;
  float alphaTest = 0.0f;
  float premultiply = 0.0f;
  switch (kind) {
    case ShaderKind::MatCap:
      glUniform1f(program.shininess, material.GetFloat(names.SHININESS, 0.2f));
      break;
    case ShaderKind::Specular:
      glUniform4fv(
          program.specColor, 1,
          glm::value_ptr(material.GetColor(names.SPEC_COLOR, glm::vec4(0.5f, 0.5f, 0.5f, 1))));
      glUniform1f(program.shininess, material.GetFloat(names.SHININESS, 0.078125f));
      break;
    case ShaderKind::Standard: {
      glUniform1f(program.glossiness, material.GetFloat(names.GLOSSINESS, 0.5f));
      glUniform1f(program.metallic, material.GetFloat(names.METALLIC, 0.0f));
      glUniform1f(program.cutoff, material.GetFloat(names.CUTOFF, 0.5f));
      alphaTest = material.IsKeywordEnabled(names.ALPHA_TEST_KEYWORD) ? 1.0f : 0.0f;
      premultiply = material.IsKeywordEnabled(names.PREMULTIPLY_KEYWORD) ? 1.0f : 0.0f;
      int source = material.GetInt(names.SOURCE_BLEND, 1);
      int destination = material.GetInt(names.DESTINATION_BLEND, 0);
      if (source < 0 || source > 10 || destination < 0 || destination > 10) {
        source = 1;
        destination = 0;
      }
      wanted.blend = !(source == 1 && destination == 0);
      wanted.source = BlendFactor(source);
      wanted.destination = BlendFactor(destination);
      wanted.depthWrite = material.GetInt(names.Z_WRITE, 1) != 0;
      break;
    }
    case ShaderKind::DoubleSidedTransparent:
    case ShaderKind::TransparentDiffuse:
      wanted.blend = true;
      wanted.source = GL_SRC_ALPHA;
      wanted.destination = GL_ONE_MINUS_SRC_ALPHA;
      wanted.depthWrite = false;
      break;
    default:
      break;
  }
  if (transparentPass) {
    wanted.depthWrite = false;
  }
  glUniform1f(program.alphaTest, alphaTest);
  glUniform1f(program.premultiply, premultiply);
  glUniform1f(program.shadowStrength,
              kind == ShaderKind::Flat && shadowBound ? SHADOW_STRENGTH : 0.0f);
  ApplyState(wanted);

  glActiveTexture(GL_TEXTURE0);
  const GLuint main = TextureFor(material.GetTexture(names.MAIN_TEXTURE));
  glBindTexture(GL_TEXTURE_2D, main != 0 ? main : whiteTexture);
  if (kind == ShaderKind::MatCap) {
    glActiveTexture(GL_TEXTURE1);
    const GLuint matcap = TextureFor(material.GetTexture(names.MATCAP_TEXTURE));
    glBindTexture(GL_TEXTURE_2D, matcap != 0 ? matcap : matcapTexture);
    glActiveTexture(GL_TEXTURE0);
  }
}

void GlRenderer::Impl::DrawBatch(const Batch& batch, RenderStats& stats, bool shadowPass) {
  glBindVertexArray(batch.gpu->vao);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  const std::size_t base = static_cast<std::size_t>(batch.firstInstance) * INSTANCE_STRIDE;
  for (GLuint column = 0; column < 4; ++column) {
    glVertexAttribPointer(3 + column, 4, GL_FLOAT, GL_FALSE, INSTANCE_STRIDE,
                          reinterpret_cast<const void*>(base + column * 4 * sizeof(float)));
  }
  for (GLuint column = 0; column < 3; ++column) {
    glVertexAttribPointer(7 + column, 3, GL_FLOAT, GL_FALSE, INSTANCE_STRIDE,
                          reinterpret_cast<const void*>(base + (16 + column * 3) * sizeof(float)));
  }
  glDrawElementsInstanced(GL_TRIANGLES, batch.gpu->indexCount, GL_UNSIGNED_INT, nullptr,
                          batch.count);
  if (shadowPass) {
    ++stats.shadowDrawCalls;
    return;
  }
  ++stats.drawCalls;
  stats.instances += batch.count;
  if (batch.count > 1) {
    ++stats.instancedDrawCalls;
  }
  stats.triangles += static_cast<std::uint64_t>(batch.gpu->indexCount / 3) *
                     static_cast<std::uint64_t>(batch.count);
}

bool GlRenderer::Impl::RenderShadowMap(const glm::vec3& toLight, glm::mat4& shadowViewProjection,
                                       RenderStats& stats) {
  Program* depthProgram = ProgramOf(ShaderKind::ShadowDepth);
  if (depthProgram == nullptr) {
    return false;
  }
  Bounds bounds;
  for (const DrawItem& item : items) {
    if (const auto mesh = item.gpu->mesh.lock()) {
      bounds.Encapsulate(mesh->bounds.Transformed(item.node->WorldMatrix()));
    }
  }
  if (bounds.IsEmpty()) {
    return false;
  }
  if (shadowFramebuffer == 0) {
    glGenTextures(1, &shadowTexture);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Log::Error("GlRenderer: shadow map framebuffer incomplete; drawing without shadows");
      glDeleteFramebuffers(1, &shadowFramebuffer);
      glDeleteTextures(1, &shadowTexture);
      shadowFramebuffer = 0;
      shadowTexture = 0;
      return false;
    }
  }
  const glm::vec3 center = bounds.Center();
  const float radius = std::max(glm::length(bounds.Extents()), 1e-3f);
  const glm::vec3 up = std::abs(toLight.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  const glm::mat4 view = glm::lookAt(center + toLight * radius * 2.0f, center, up);
  const glm::mat4 projection =
      glm::ortho(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f);
  shadowViewProjection = projection * view;

  glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
  glViewport(0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);
  glDisable(GL_SCISSOR_TEST);
  ApplyState(GlState{false, GL_ONE, GL_ZERO, true, false});
  glClear(GL_DEPTH_BUFFER_BIT);
  // Slope-scaled offset keeps lit faces from shadowing themselves.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.0f, 4.0f);
  Program& program = *depthProgram;
  glUseProgram(program.id);
  glUniformMatrix4fv(program.viewProjection, 1, GL_FALSE, glm::value_ptr(shadowViewProjection));
  for (const Batch& batch : batches) {
    if (!batch.transparentPass) {
      DrawBatch(batch, stats, true);
    }
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  return true;
}

bool GlRenderer::Impl::DrawCamera(const Scene& scene, const Camera& camera, int width, int height,
                                  GLuint targetFramebuffer, bool wireframe, RenderStats& stats) {
  const int viewX = static_cast<int>(std::lround(camera.viewport.x * static_cast<float>(width)));
  const int viewY = static_cast<int>(std::lround(camera.viewport.y * static_cast<float>(height)));
  const int viewWidth =
      static_cast<int>(std::lround(camera.viewport.z * static_cast<float>(width)));
  const int viewHeight =
      static_cast<int>(std::lround(camera.viewport.w * static_cast<float>(height)));
  if (viewWidth <= 0 || viewHeight <= 0) {
    return false;
  }
  ++pass;
  Sweep();
  Collect(scene, camera, stats);
  BuildBatches();
  UploadInstances();

  glm::vec3 toLight;
  glm::vec3 lightColor(0.0f);
  if (hasLight && glm::length(sceneLight.direction) > 0.0f) {
    toLight = -glm::normalize(sceneLight.direction);
    lightColor = sceneLight.color * sceneLight.intensity;
  } else {
    // A headlight a little above and to the left of the eye, so faces facing the camera
    // are not all equally bright.
    const glm::mat3 axes(camera.worldMatrix);
    toLight = glm::normalize(-glm::normalize(axes[2]) + 0.35f * glm::normalize(axes[1]) +
                             0.2f * glm::normalize(axes[0]));
    lightColor = glm::vec3(1.0f);
  }
  if (!camera.lightOn) {
    lightColor = glm::vec3(0.0f);
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glm::mat4 shadowViewProjection(1.0f);
  bool shadowBound = false;
  if (camera.lightOn && std::any_of(batches.begin(), batches.end(), [](const Batch& batch) {
        return batch.kind == ShaderKind::Flat;
      })) {
    shadowBound = RenderShadowMap(toLight, shadowViewProjection, stats);
  }

  glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
  glViewport(viewX, viewY, viewWidth, viewHeight);
  glScissor(viewX, viewY, viewWidth, viewHeight);
  glEnable(GL_SCISSOR_TEST);
  if (camera.clearFlags != ClearFlags::Nothing) {
    ApplyState(GlState{state.blend, state.source, state.destination, true, state.cull});
    GLbitfield mask = GL_DEPTH_BUFFER_BIT;
    if (camera.clearFlags == ClearFlags::ColorAndDepth) {
      const glm::vec4& background = camera.backgroundColor;
      glClearColor(background.r, background.g, background.b, background.a);
      mask |= GL_COLOR_BUFFER_BIT;
    }
    glClear(mask);
  }
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, shadowBound ? shadowTexture : 0);
  glActiveTexture(GL_TEXTURE0);
  if (wireframe && !gles) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  }

  const float aspect = static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
  const glm::mat4 view = camera.ViewMatrix();
  const glm::mat4 viewProjection = camera.ProjectionMatrix(aspect) * view;
  const glm::vec3 eye = camera.Position();
  // Parallel view rays: every point sees the camera in the same direction.
  const glm::vec4 toCamera(-camera.Forward(),
                           camera.projection == Projection::Orthographic ? 1.0f : 0.0f);
  const Program* current = nullptr;
  const Material* boundMaterial = nullptr;
  bool boundTransparent = false;
  for (const Batch& batch : batches) {
    Program& program = programs[static_cast<int>(batch.kind)];
    if (&program != current) {
      glUseProgram(program.id);
      SetPassUniforms(program, viewProjection, view, eye, toCamera, toLight, lightColor,
                      shadowViewProjection, shadowBound ? SHADOW_STRENGTH : 0.0f);
      current = &program;
      boundMaterial = nullptr;
    }
    if (batch.material != boundMaterial || batch.transparentPass != boundTransparent) {
      BindMaterial(program, *batch.material, batch.kind, batch.transparentPass, shadowBound);
      boundMaterial = batch.material;
      boundTransparent = batch.transparentPass;
      ++stats.materialChanges;
    }
    DrawBatch(batch, stats, false);
  }

  if (wireframe && !gles) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_SCISSOR_TEST);
#ifndef NDEBUG
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    Log::Error("GlRenderer: GL error " + std::to_string(error) + " after drawing");
  }
#endif
  return true;
}

bool GlRenderer::Impl::EnsureTarget(int width, int height, int samples) {
  if (framebuffer != 0 && width == targetWidth && height == targetHeight &&
      samples == targetSamples) {
    return true;
  }
  DeleteTarget();
  const bool multisampled = samples > 1;
  glGenFramebuffers(1, &framebuffer);
  glGenRenderbuffers(1, &colorBuffer);
  glGenRenderbuffers(1, &depthBuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, multisampled ? samples : 0, GL_RGBA8, width,
                                   height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, multisampled ? samples : 0,
                                   GL_DEPTH_COMPONENT24, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete && multisampled) {
    glGenFramebuffers(1, &resolveFramebuffer);
    glGenRenderbuffers(1, &resolveColor);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, resolveColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (!complete) {
    Log::Error("GlRenderer: offscreen framebuffer of " + std::to_string(width) + "x" +
               std::to_string(height) + " incomplete");
    DeleteTarget();
    return false;
  }
  targetWidth = width;
  targetHeight = height;
  targetSamples = samples;
  return true;
}

void GlRenderer::Impl::DeleteTarget() {
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteFramebuffers(1, &resolveFramebuffer);
  glDeleteRenderbuffers(1, &colorBuffer);
  glDeleteRenderbuffers(1, &depthBuffer);
  glDeleteRenderbuffers(1, &resolveColor);
  framebuffer = resolveFramebuffer = colorBuffer = depthBuffer = resolveColor = 0;
  targetWidth = targetHeight = targetSamples = 0;
}

GlRenderer::GlRenderer() : impl(std::make_unique<Impl>()) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version == nullptr) {
    Log::Error("GlRenderer: no current GL context");
    return;
  }
  impl->gles = !epoxy_is_desktop_gl();
  if (epoxy_gl_version() < 30 || (!impl->gles && epoxy_gl_version() < 33)) {
    Log::Error(std::string("GlRenderer: GL 3.3 core or GLES 3.0 needed, the context is ") +
               version);
    return;
  }
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &impl->whiteTexture);
  glBindTexture(GL_TEXTURE_2D, impl->whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // A MatCap material without its texture still shades by normal.
  impl->defaultMatCap = Resources::LoadTexture(MATCAP_FRONTLIT);
  impl->matcapTexture = impl->TextureFor(impl->defaultMatCap);
  glGenBuffers(1, &impl->instanceBuffer);
  glGetIntegerv(GL_MAX_SAMPLES, &impl->maxSamples);
  // Values of attributes a mesh does not have.
  glVertexAttrib3f(1, 0.0f, 1.0f, 0.0f);
  glVertexAttrib2f(2, 0.0f, 0.0f);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  impl->state = GlState{};
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  impl->ready = true;
}

GlRenderer::~GlRenderer() {
  if (!impl) {
    return;
  }
  impl->DeleteTarget();
  for (auto& [id, gpu] : impl->meshes) {
    glDeleteVertexArrays(1, &gpu.vao);
    glDeleteBuffers(1, &gpu.vertexBuffer);
    glDeleteBuffers(1, &gpu.indexBuffer);
  }
  for (auto& [pointer, gpu] : impl->textures) {
    glDeleteTextures(1, &gpu.id);
  }
  for (Program& program : impl->programs) {
    glDeleteProgram(program.id);
  }
  glDeleteTextures(1, &impl->whiteTexture);
  glDeleteTextures(1, &impl->shadowTexture);
  glDeleteFramebuffers(1, &impl->shadowFramebuffer);
  glDeleteBuffers(1, &impl->instanceBuffer);
}

bool GlRenderer::Ready() const {
  return impl->ready;
}
bool GlRenderer::IsGles() const {
  return impl->gles;
}

void GlRenderer::SetLight(const DirectionalLight* light) {
  impl->hasLight = light != nullptr;
  if (light != nullptr) {
    impl->sceneLight = *light;
  }
}

void GlRenderer::SetWireframe(bool on) {
  if (on && impl->gles && !impl->loggedWireframe) {
    impl->loggedWireframe = true;
    Log::Warning("GlRenderer: wireframe is not available on GLES");
  }
  wireframe = on;
}

bool GlRenderer::Render(const Scene& scene, const Camera& camera, int targetWidth,
                        int targetHeight) {
  stats = RenderStats{};
  if (!impl->ready || targetWidth <= 0 || targetHeight <= 0) {
    return false;
  }
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  return impl->DrawCamera(scene, camera, targetWidth, targetHeight, static_cast<GLuint>(bound),
                          wireframe, stats);
}

bool GlRenderer::RenderToImage(const Scene& scene, const Camera& camera, int width, int height,
                               std::vector<std::uint8_t>& rgba, int samples) {
  return RenderCameras(scene, &camera, 1, width, height, rgba, samples);
}

bool GlRenderer::RenderToImage(const Scene& scene, const std::vector<Camera>& cameras, int width,
                               int height, std::vector<std::uint8_t>& rgba, int samples) {
  return RenderCameras(scene, cameras.data(), cameras.size(), width, height, rgba, samples);
}

bool GlRenderer::RenderCameras(const Scene& scene, const Camera* cameras, std::size_t count,
                               int width, int height, std::vector<std::uint8_t>& rgba,
                               int samples) {
  stats = RenderStats{};
  rgba.clear();
  if (!impl->ready) {
    return false;
  }
  if (width < 1 || height < 1 || width > MAX_IMAGE_SIZE || height > MAX_IMAGE_SIZE) {
    Log::Error("GlRenderer: image size " + std::to_string(width) + "x" + std::to_string(height) +
               " outside 1..8192");
    return false;
  }
  samples = std::clamp(samples, 1, std::max(impl->maxSamples, 1));
  if (!impl->EnsureTarget(width, height, samples)) {
    return false;
  }
  bool drew = false;
  for (std::size_t index = 0; index < count; ++index) {
    drew = impl->DrawCamera(scene, cameras[index], width, height, impl->framebuffer, wireframe,
                            stats) ||
           drew;
  }
  GLuint readFrom = impl->framebuffer;
  if (samples > 1) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl->framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, impl->resolveFramebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    readFrom = impl->resolveFramebuffer;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, readFrom);
  rgba.resize(static_cast<std::size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // GL reads bottom row first; images are handed on top row first.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  for (int row = 0; row < height / 2; ++row) {
    auto top = rgba.begin() + static_cast<std::ptrdiff_t>(row * rowBytes);
    auto bottom = rgba.begin() + static_cast<std::ptrdiff_t>((height - 1 - row) * rowBytes);
    std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(rowBytes), bottom);
  }
  return drew || count == 0;
}

void GlRenderer::ReleaseUnused() {
  if (impl->ready) {
    impl->Sweep();
  }
}

std::size_t GlRenderer::CachedMeshCount() const {
  return impl->meshes.size();
}

int GlRenderer::BuiltProgramCount() const {
  return static_cast<int>(std::count_if(impl->programs.begin(), impl->programs.end(),
                                        [](const Program& program) { return program.id != 0; }));
}

}  // namespace sparescope::platform
