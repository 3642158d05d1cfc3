/*
 * Holds the vertex and fragment sources for lit meshes, the depth pass, particles, the full-screen
 * post pass and interface quads. Within a pair the out and in names must match, and the attribute
 * locations must agree with the vertex layouts bound at draw time. In kMeshVertex the matrix
 * iModel takes locations 3 to 6, one per column, which is why the tint starts at 7. kScreenVertex
 * reads no attributes: vertex ids 0, 1 and 2 give (0,0), (2,0) and (0,2), a triangle whose visible
 * part has vUv from 0 to 1.
 */
#pragma once
// The GLSL 3.30 sources of the renderer's programs.
namespace bl::frontend::shaders {

// Instanced meshes: per vertex position, normal, colour; per instance model matrix and tint.
inline constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aColor;
layout(location = 3) in mat4 iModel;
layout(location = 7) in vec4 iColor;
layout(location = 8) in uint iLights;
uniform mat4 uViewProjection;
uniform mat4 uShadowMatrix;
flat out uint vLights;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec4 vShadow;
void main() {
  vec4 world = iModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  // The inverse transpose of a turned and scaled matrix, without inverting one per vertex:
  // each axis divided by its squared length.
  mat3 m = mat3(iModel);
  vNormal = mat3(m[0] / dot(m[0], m[0]), m[1] / dot(m[1], m[1]), m[2] / dot(m[2], m[2])) * aNormal;
  vColor = vec4(aColor, 1.0) * iColor;
  vLights = iLights;
  vShadow = uShadowMatrix * world;
  gl_Position = uViewProjection * world;
}
)";

inline constexpr const char* kMeshFragment = R"(#version 330 core
const int kMaxLights = 8;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec4 vShadow;
flat in uint vLights;
uniform vec3 uAmbient;
uniform vec3 uCamera;
uniform int uLightCount;
uniform vec4 uLightPosition[kMaxLights];   // xyz, w: 0 spot, 1 directional, 2 point
uniform vec4 uLightColor[kMaxLights];      // rgb times intensity, w: range
uniform vec4 uLightDirection[kMaxLights];  // xyz, w: cosine of the cone's edge
uniform float uLightInner[kMaxLights];
uniform int uShadowLight;                  // the light the map belongs to, -1 for none
uniform int uShadowSoft;
uniform vec2 uShadowTexel;
uniform sampler2DShadow uShadowMap;
uniform vec3 uFogColor;
uniform float uFogDensity;
out vec4 fragColor;

float Shadow() {
  vec3 p = vShadow.xyz / vShadow.w;
  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
  // Each lookup already blends four texels (linear filtering on a depth comparison); soft
  // shadows take four such lookups around the point.
  if (uShadowSoft == 0) return texture(uShadowMap, p);
  vec2 d = uShadowTexel * 0.75;
  return 0.25 * (texture(uShadowMap, p + vec3(-d.x, -d.y, 0.0)) + texture(uShadowMap, p + vec3(d.x, -d.y, 0.0)) +
                 texture(uShadowMap, p + vec3(-d.x, d.y, 0.0)) + texture(uShadowMap, p + vec3(d.x, d.y, 0.0)));
}

void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 light = uAmbient * (0.8 + 0.2 * n.y);
  for (int i = 0; i < uLightCount; ++i) {
    // The same for every pixel of an instance, so the skip costs nothing.
    if ((vLights & (1u << uint(i))) == 0u) continue;
    vec3 toLight;
    float reach = 1.0;
    if (uLightPosition[i].w == 1.0) {
      toLight = -uLightDirection[i].xyz;
      // What the sunny ground throws back up: ceilings and undersides are not black.
      light += uLightColor[i].rgb * 0.3 * max(-n.y, 0.0);
    } else {
      vec3 d = uLightPosition[i].xyz - vWorld;
      float dist2 = dot(d, d), range2 = uLightColor[i].w * uLightColor[i].w;
      toLight = d * inversesqrt(max(dist2, 1e-8));
      float f = max(1.0 - dist2 / range2, 0.0);
      reach = f * f;
      if (uLightPosition[i].w == 0.0)
        reach *= smoothstep(uLightDirection[i].w, uLightInner[i], dot(-toLight, uLightDirection[i].xyz));
    }
    float lit = max(dot(n, toLight), 0.0) * reach;
    if (i == uShadowLight && lit > 0.0) lit *= Shadow();
    light += uLightColor[i].rgb * lit;
  }
  vec3 color = vColor.rgb * light;
  float fog = 1.0 - exp(-pow(uFogDensity * length(vWorld - uCamera), 2.0));
  fragColor = vec4(mix(color, uFogColor, fog), vColor.a);
}
)";

// Reads position and model matrix from the same locations as kMeshVertex, so one vertex layout
// serves both passes.
inline constexpr const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 3) in mat4 iModel;
uniform mat4 uLightViewProjection;
void main() { gl_Position = uLightViewProjection * iModel * vec4(aPosition, 1.0); }
)";

// Empty because the depth value is written without the fragment shader's help; there is no colour
// output.
inline constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// Camera-facing round particles: per instance centre and size, colour.
inline constexpr const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iCenterSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProjection;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
  vec3 p = iCenterSize.xyz + (uRight * aCorner.x + uUp * aCorner.y) * iCenterSize.w;
  vCorner = aCorner * 2.0;
  vColor = iColor;
  gl_Position = uViewProjection * vec4(p, 1.0);
}
)";

inline constexpr const char* kParticleFragment = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
void main() {
  float r = dot(vCorner, vCorner);
  if (r > 1.0) discard;
  fragColor = vec4(vColor.rgb, vColor.a * (1.0 - r * r));
}
)";

// One triangle over the whole screen.
inline constexpr const char* kScreenVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The steps build on each other: blur, exposure and filter, saturation, contrast around 0.5,
// vignette, scanlines, grain, white-out. White-out comes last so that a value of 1 covers even the
// grain. The blur radius is given for a picture 1080 pixels high, so 4 becomes 8 pixels at 2160.
// Its 12 taps stand 30 degrees apart, alternating between full and half radius, and with the
// centre counted twice the total is 14. Scanlines darken two rows of every four, to 0.55 at full
// strength. The factor 1.4142 makes edge 1 in the corners.
inline constexpr const char* kPostFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
uniform vec2 uResolution;
uniform vec3 uFilter;
uniform float uSaturation;
uniform float uContrast;
uniform float uExposure;
uniform float uWhiteOut;
uniform float uGrain;
uniform float uVignette;
uniform float uBlur;
uniform float uScanlines;
uniform float uTime;
out vec4 fragColor;

float Hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

void main() {
  vec3 c;
  if (uBlur > 0.0) {
    // Two rings of taps: enough for the soft sting of gas.
    vec2 r = vec2(uBlur * uResolution.y / 1080.0) / uResolution;
    c = texture(uScene, vUv).rgb * 2.0;
    float total = 2.0;
    for (int i = 0; i < 12; ++i) {
      float a = float(i) * 0.5236;
      vec2 d = vec2(cos(a), sin(a)) * r * (i % 2 == 0 ? 1.0 : 0.5);
      c += texture(uScene, vUv + d).rgb;
      total += 1.0;
    }
    c /= total;
  } else {
    c = texture(uScene, vUv).rgb;
  }
  c *= uExposure * uFilter;
  float luma = dot(c, vec3(0.299, 0.587, 0.114));
  c = mix(vec3(luma), c, uSaturation);
  c = (c - 0.5) * uContrast + 0.5;
  float edge = length(vUv - 0.5) * 1.4142;
  c *= 1.0 - uVignette * smoothstep(0.35, 1.0, edge);
  c *= 1.0 - uScanlines * 0.45 * step(0.5, fract(gl_FragCoord.y * 0.25));
  c += (Hash(floor(gl_FragCoord.xy) + fract(uTime * 13.0) * 97.0) - 0.5) * uGrain * 0.3;
  c = mix(c, vec3(1.0), clamp(uWhiteOut, 0.0, 1.0));
  fragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

// Interface quads from the one 8-bit atlas: colour times the atlas's coverage.
inline constexpr const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Only the red channel is read, as coverage. A quad whose uv lies on fully covered texels
// therefore shows its plain colour, which lets shapes and glyphs share one program and texture.
inline constexpr const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r); }
)";

}  // namespace bl::frontend::shaders
