// Draws the splash image, packs it twice and writes it as C++ source.
//   SplashGen OUT.cpp [OUT.bmp [PREVIEW.ppm]]
// The image: a translucent rounded badge with a soft drop shadow, the product
// name "Dravnix" stroked in our own vector letters, and an accent bar. Shapes
// are distance fields, so every edge is anti-aliased and the alpha channel
// runs from 0 (outside the shadow) to 255 (the letters).
// The BMP holds 32-bit pixels (blue, green, red, alpha) with the colours
// premultiplied by alpha, as a per-pixel-alpha layered window needs. Rows are
// stored top row first with a positive height, because the splash hands the
// pixels to CreateBitmap unchanged, and CreateBitmap takes rows top-down (a
// BMP viewer therefore shows the file upside down).
// Built and run with the host compiler during the build; the output is
// checked by unpacking it again before it is written.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "dvLzCodec.h"
#include "dvLzPack.h"

namespace {

const int kWidth = 480;
const int kHeight = 240;

struct CVec {
  double X, Y;
};

struct CColour {  // premultiplied, 0..1
  double R, G, B, A;
};

CColour Over(CColour top, CColour bottom) {
  double k = 1.0 - top.A;
  return {top.R + bottom.R * k, top.G + bottom.G * k, top.B + bottom.B * k,
          top.A + bottom.A * k};
}

CColour Paint(double r, double g, double b, double alpha) {
  return {r * alpha, g * alpha, b * alpha, alpha};
}

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
double Mix(double a, double b, double t) { return a + (b - a) * t; }
double Coverage(double distance) { return Clamp01(0.5 - distance); }

// Signed distance to a rounded rectangle (negative inside).
double RoundedBox(CVec p, CVec centre, CVec half, double radius) {
  double qx = fabs(p.X - centre.X) - (half.X - radius);
  double qy = fabs(p.Y - centre.Y) - (half.Y - radius);
  double ox = qx > 0 ? qx : 0, oy = qy > 0 ? qy : 0;
  double inside = qx > qy ? qx : qy;
  return sqrt(ox * ox + oy * oy) + (inside < 0 ? inside : 0) - radius;
}

double SegmentDistance(CVec p, CVec a, CVec b) {
  double dx = b.X - a.X, dy = b.Y - a.Y;
  double lengthSq = dx * dx + dy * dy;
  double t = lengthSq > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / lengthSq : 0;
  t = Clamp01(t);
  double ex = p.X - (a.X + t * dx), ey = p.Y - (a.Y + t * dy);
  return sqrt(ex * ex + ey * ey);
}

// ---- lettering ---------------------------------------------------------------
// Letters are centre lines in font units (baseline y = 0, y up, x-height 50,
// cap height 70), stroked with round ends.
struct CStroke {
  CVec A, B;
};

class CLettering {
 public:
  std::vector<CStroke> Strokes;
  double PenX = 0;

  void Line(double x0, double y0, double x1, double y1) {
    Strokes.push_back({{PenX + x0, y0}, {PenX + x1, y1}});
  }
  // Arc from angle `from` to `to` in degrees, counter-clockwise positive.
  void Arc(double cx, double cy, double radius, double from, double to) {
    const int kSteps = 24;
    const double kDegree = 3.14159265358979323846 / 180.0;
    double x0 = cx + radius * cos(from * kDegree), y0 = cy + radius * sin(from * kDegree);
    for (int i = 1; i <= kSteps; ++i) {
      double angle = (from + (to - from) * i / kSteps) * kDegree;
      double x1 = cx + radius * cos(angle), y1 = cy + radius * sin(angle);
      Line(x0, y0, x1, y1);
      x0 = x1;
      y0 = y1;
    }
  }
  void Advance(double width) { PenX += width + kSpacing; }

  static constexpr double kSpacing = 22;
};

CLettering LetterDravnix() {
  CLettering t;
  // D
  t.Line(0, 0, 0, 70);
  t.Line(0, 70, 18, 70);
  t.Arc(18, 35, 35, 90, -90);
  t.Line(18, 0, 0, 0);
  t.Advance(53);
  // r
  t.Line(0, 0, 0, 50);
  t.Arc(25, 25, 25, 180, 60);
  t.Advance(34);
  // a: round bowl and a right stem
  t.Arc(22, 25, 23, 0, 360);
  t.Line(45, 0, 45, 50);
  t.Advance(45);
  // v
  t.Line(0, 50, 22, 0);
  t.Line(22, 0, 44, 50);
  t.Advance(44);
  // n
  t.Line(0, 0, 0, 50);
  t.Arc(22, 28, 22, 180, 0);
  t.Line(44, 28, 44, 0);
  t.Advance(44);
  // i: stem and dot
  t.Line(0, 0, 0, 50);
  t.Line(0, 70, 0, 70);
  t.Advance(0);
  // x
  t.Line(0, 0, 44, 50);
  t.Line(0, 50, 44, 0);
  t.PenX += 44;
  return t;
}

// ---- the picture --------------------------------------------------------------
struct CScene {
  CLettering Letters = LetterDravnix();
  double Scale = 0.9;        // pixels per font unit
  double HalfStroke = 5.5;   // pixels
  CVec TextOrigin;           // pixel position of the baseline's left end

  CScene() {
    TextOrigin.X = (kWidth - Letters.PenX * Scale) / 2;
    TextOrigin.Y = kHeight / 2 + 70 * Scale / 2 - 8;
  }

  double TextDistance(CVec p) const {
    CVec g = {(p.X - TextOrigin.X) / Scale, (TextOrigin.Y - p.Y) / Scale};
    double best = 1e9;
    for (const CStroke& s : Letters.Strokes) {
      double d = SegmentDistance(g, s.A, s.B);
      if (d < best) best = d;
    }
    return best * Scale - HalfStroke;
  }

  CColour Shade(CVec p) const {
    const CVec centre = {kWidth / 2.0, kHeight / 2.0 - 6};
    const CVec half = {220, 96};
    const double radius = 30;

    // Soft shadow below the badge.
    double shadowDistance = RoundedBox(p, {centre.X, centre.Y + 10}, half, radius);
    double shadow = 0.55 * (1.0 - Clamp01((shadowDistance + 6) / 22.0));
    CColour colour = Paint(0, 0, 0, shadow * shadow);

    // Translucent badge with a vertical gradient.
    double box = RoundedBox(p, centre, half, radius);
    double t = Clamp01((p.Y - (centre.Y - half.Y)) / (2 * half.Y));
    colour = Over(Paint(Mix(0.16, 0.05, t), Mix(0.27, 0.10, t), Mix(0.42, 0.19, t),
                        0.88 * Coverage(box)),
                  colour);
    // A light rim just inside the edge.
    double rim = fabs(box + 3.0) - 1.0;
    colour = Over(Paint(0.45, 0.65, 0.90, 0.85 * Coverage(rim)), colour);

    // Accent bar under the name.
    double barY = TextOrigin.Y + 22;
    double bar = SegmentDistance(p, {TextOrigin.X + 4, barY},
                                 {TextOrigin.X + Letters.PenX * Scale - 4, barY}) - 2.5;
    colour = Over(Paint(0.96, 0.60, 0.16, Coverage(bar)), colour);

    // The name, opaque, slightly darker towards the baseline.
    double text = TextDistance(p);
    double s = Clamp01((TextOrigin.Y - p.Y) / (70 * Scale));
    colour = Over(Paint(Mix(0.80, 0.97, s), Mix(0.86, 0.98, s), Mix(0.94, 1.0, s),
                        Coverage(text)),
                  colour);
    return colour;
  }
};

uint8_t ToByte(double v) { return (uint8_t)lround(Clamp01(v) * 255.0); }

void PutLittleEndian(std::vector<uint8_t>* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back((uint8_t)(value >> (8 * i)));
}

std::vector<uint8_t> DrawBitmapFile() {
  const uint32_t pixelBytes = (uint32_t)kWidth * kHeight * 4;
  std::vector<uint8_t> file;
  // File header.
  file.push_back('B');
  file.push_back('M');
  PutLittleEndian(&file, 54 + pixelBytes + 2, 4);
  PutLittleEndian(&file, 0, 4);
  PutLittleEndian(&file, 54, 4);
  // Information header.
  PutLittleEndian(&file, 40, 4);
  PutLittleEndian(&file, kWidth, 4);
  PutLittleEndian(&file, kHeight, 4);
  PutLittleEndian(&file, 1, 2);
  PutLittleEndian(&file, 32, 2);
  PutLittleEndian(&file, 0, 4);  // uncompressed
  PutLittleEndian(&file, pixelBytes, 4);
  PutLittleEndian(&file, 2835, 4);  // 72 dpi
  PutLittleEndian(&file, 2835, 4);
  PutLittleEndian(&file, 0, 4);
  PutLittleEndian(&file, 0, 4);

  CScene scene;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      CColour c = scene.Shade({x + 0.5, y + 0.5});
      uint8_t a = ToByte(c.A);
      uint8_t rgb[3] = {ToByte(c.B), ToByte(c.G), ToByte(c.R)};
      for (uint8_t v : rgb) file.push_back(v < a ? v : a);  // premultiplied: never above alpha
      file.push_back(a);
    }
  }
  file.push_back(0);
  file.push_back(0);
  return file;
}

bool WriteFile(const char* path, const void* data, size_t size) {
  FILE* file = fopen(path, "wb");
  if (!file) return false;
  bool ok = fwrite(data, 1, size, file) == size;
  return fclose(file) == 0 && ok;
}

// The image over a checkerboard, for looking at it (rows top-down).
bool WritePreview(const char* path, const std::vector<uint8_t>& bmp) {
  std::vector<uint8_t> ppm;
  char header[64];
  int n = snprintf(header, sizeof(header), "P6\n%d %d\n255\n", kWidth, kHeight);
  ppm.insert(ppm.end(), header, header + n);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &bmp[54 + ((size_t)y * kWidth + x) * 4];
      int back = ((x / 12 + y / 12) & 1) ? 200 : 150;
      for (int c = 2; c >= 0; --c) ppm.push_back((uint8_t)(p[c] + back * (255 - p[3]) / 255));
    }
  }
  return WriteFile(path, ppm.data(), ppm.size());
}

bool UnpacksTo(const std::vector<uint8_t>& block, const std::vector<uint8_t>& expected) {
  uint32_t size = 0;
  uint8_t* bytes = LzUnpack(block.data(), block.size(), &size);
  bool same = bytes && size == expected.size() &&
              (size == 0 || memcmp(bytes, expected.data(), size) == 0);
  free(bytes);
  return same;
}

bool WriteSource(const char* path, const std::vector<uint8_t>& packed, size_t innerSize,
                 size_t bitmapSize) {
  FILE* file = fopen(path, "w");
  if (!file) return false;
  fprintf(file,
          "// Generated at build time by tools/SplashGen.cpp; do not edit.\n"
          "#include \"dvSplashImage.h\"\n\n"
          "const uint32_t SplashImageSize = %zu;\n"
          "const uint32_t SplashImageInnerSize = %zu;\n"
          "const uint32_t SplashImageBitmapSize = %zu;\n\n"
          "const uint8_t SplashImage[%zu] = {",
          packed.size(), innerSize, bitmapSize, packed.size());
  for (size_t i = 0; i < packed.size(); ++i)
    fprintf(file, "%s%u,", i % 24 == 0 ? "\n" : "", packed[i]);
  fprintf(file, "\n};\n");
  return fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s OUT.cpp [OUT.bmp [PREVIEW.ppm]]\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> bmp = DrawBitmapFile();
  std::vector<uint8_t> once = LzPack(bmp.data(), bmp.size());
  std::vector<uint8_t> twice = LzPack(once.data(), once.size());
  if (once.empty() || twice.empty() || !UnpacksTo(once, bmp) || !UnpacksTo(twice, once)) {
    fprintf(stderr, "SplashGen: the packed image does not unpack to the picture\n");
    return 1;
  }
  if (!WriteSource(argv[1], twice, once.size(), bmp.size())) {
    fprintf(stderr, "SplashGen: cannot write %s\n", argv[1]);
    return 1;
  }
  if (argc > 2 && !WriteFile(argv[2], bmp.data(), bmp.size())) {
    fprintf(stderr, "SplashGen: cannot write %s\n", argv[2]);
    return 1;
  }
  if (argc > 3 && !WritePreview(argv[3], bmp)) {
    fprintf(stderr, "SplashGen: cannot write %s\n", argv[3]);
    return 1;
  }
  printf("splash image %dx%d: %zu bytes, packed %zu, packed twice %zu\n", kWidth, kHeight,
         bmp.size(), once.size(), twice.size());
  return 0;
}
