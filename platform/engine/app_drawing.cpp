// The application side's drawing state (the device's colours and style step, the clip, the fonts) and the frame
// of one drawing call.
#include "app_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ddi_host_state.h"
#include "path_data.h"
#include "win/enginedraw.h"

namespace kq {

namespace {

// Realisations kept per device: enough for the faces and sizes of a page, few enough to stay small.
constexpr std::size_t kFontCacheSize = 16;
// Upper bound on pen widths, dash lengths and miter limits (2^20).
constexpr FLOATL kMaxPenWidth = 1 << 20;
// Most dash entries a pen may have.
constexpr std::size_t kMaxDashes = 16;

// Two requests share a cached realisation when these fields all match; dpi is among them, so the
// same face at another resolution is realised anew.
bool SameRequest(const FontRequest& a, const FontRequest& b) {
  return a.file == b.file && a.faceName == b.faceName && a.faceIndex == b.faceIndex && a.pointSize == b.pointSize &&
         a.dpi == b.dpi && a.weight == b.weight && a.italic == b.italic && a.vertical == b.vertical &&
         a.escapement == b.escapement;
}

}  // namespace

// With no surface the drawing keeps RGB colours and its default surface rectangle. The caller's
// last error is saved here and restored at the end, so setup does not change it.
DeviceContext::Drawing::Drawing(DdiDevice& d) : device(d), colors(engine::ColorFormat::Rgb()) {
  const HSURF hsurf = device.Surface();
  if (!hsurf) return;
  const DWORD error = GetLastError();
  const DEVINFO& info = device.DevInfo();
  const GDIINFO& caps = device.GdiInfo();
  // The driver's default palette goes onto the surface only when it can be read back.
  std::optional<PaletteInfo> palette = info.hpalDefault ? QueryPalette(info.hpalDefault) : std::nullopt;
  if (palette) SetSurfacePalette(hsurf, info.hpalDefault);
  // A style step is set only when all three parts are at least 1.
  if (caps.xStyleStep >= 1 && caps.yStyleStep >= 1 && caps.denStyleStep >= 1)
    SetSurfaceStyleStep(hsurf, caps.xStyleStep, caps.yStyleStep, caps.denStyleStep);
  if (SURFOBJ* so = EngLockSurface(hsurf)) {
    surface = RECTL{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
    // Colours follow the driver's palette if it has one, otherwise the default for the surface's
    // bitmap format.
    colors = palette ? engine::ColorFormat::Of(*palette) : engine::ColorFormat::Default(so->iBitmapFormat);
    EngUnlockSurface(so);
  }
  SetLastError(error);
}

DeviceContext::Drawing::~Drawing() = default;

// The fonts act as a most-recently-used cache. The device's vertical dpi replaces the request's, a
// hit moves to the front, and a miss is realised, has its glyph mode queried, and pushes out the
// oldest entry once 16 are held.
DeviceContext::Drawing::Font* DeviceContext::Drawing::FontFor(const FontRequest& request) {
  FontRequest wanted = request;
  wanted.dpi = static_cast<LONG>(device.GdiInfo().ulLogPixelsY);
  for (auto it = fonts.begin(); it != fonts.end(); ++it) {
    if (!SameRequest(it->request, wanted)) continue;
    fonts.splice(fonts.begin(), fonts, it);
    return &fonts.front();
  }
  auto font = RealizedFont::Realize(wanted);
  // A failed realisation returns null and leaves the cache unchanged.
  if (!font) return nullptr;
  const ULONG mode = device.GetGlyphMode(font->Object());
  if (fonts.size() == kFontCacheSize) fonts.pop_back();
  fonts.push_front(Font{wanted, std::move(font), mode, nullptr});
  return &fonts.front();
}

namespace appgdi {

// Replays the path's steps into an engine path. Any refused step, or a kind not handled below,
// fails the whole path with ERROR_INVALID_PARAMETER.
std::unique_ptr<PathObject> MakePath(const DevicePath& path) {
  auto object = std::make_unique<PathObject>();
  for (const DevicePath::Step& step : path.Steps()) {
    BOOL ok = TRUE;
    switch (step.kind) {
      case DevicePath::Kind::Move: ok = object->MoveTo(step.x[0], step.y[0]); break;
      case DevicePath::Kind::Line: ok = object->LineTo(step.x[0], step.y[0]); break;
      case DevicePath::Kind::Bezier:
        ok = object->BezierTo(step.x[0], step.y[0], step.x[1], step.y[1], step.x[2], step.y[2]);
        break;
      case DevicePath::Kind::Close: object->CloseFigure(); break;
      default: ok = FALSE;
    }
    if (!ok) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  return object;
}

std::optional<LineAttributes> PenAttributes(const Pen& pen) {
  const auto bad = [] {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  };
  if (pen.dash.size() > kMaxDashes) return bad();
  // A geometric pen's dash of length 0 is a dot, drawn by its caps; the pattern as a whole has a length.
  double total = 0;
  for (FLOATL d : pen.dash) {
    // Each dash must be finite, not negative, and at most the limit. A zero-length dash is allowed
    // only for a geometric pen.
    if (!std::isfinite(d) || d < 0 || (d == 0 && !pen.geometric) || d > kMaxPenWidth) return bad();
    total += d;
  }
  // A geometric pattern of only zeros, such as {0, 0}, has no length and is refused.
  if (!pen.dash.empty() && !(total > 0)) return bad();
  if (!pen.geometric) {
    std::vector<LONG> style;
    // Cosmetic dashes are rounded to whole pixels, at least 1: 0.4 becomes 1 and 2.6 becomes 3.
    for (FLOATL d : pen.dash) style.push_back(std::max<LONG>(1, static_cast<LONG>(std::lround(d))));
    return LineAttributes::Cosmetic(1, std::move(style));
  }
  if (!std::isfinite(pen.width) || pen.width < 0 || pen.width > kMaxPenWidth) return bad();
  if (pen.join > JOIN_MITER || pen.endCap > ENDCAP_BUTT) return bad();
  if (!std::isfinite(pen.miterLimit) || pen.miterLimit < 1 || pen.miterLimit > kMaxPenWidth) return bad();
  if (!std::isfinite(pen.dashOffset)) return bad();
  return LineAttributes::Geometric(pen.width, pen.join, pen.endCap, pen.miterLimit, pen.dash, 0, pen.dashOffset);
}

// Pixels a stroke may reach beyond its path. For width 10 with miter joins and limit 4: 5 × 4 =
// 20, plus 1, gives 21. Without joins: ceil(5 × 1.414) + 1 = 9. A cosmetic pen reaches 1.
LONG PenReach(const Pen& pen, bool joins) {
  if (!pen.geometric) return 1;
  // Half the width, as far again as a miter or a square cap's corner can reach.
  const double half = pen.width / 2;
  const double factor =
      joins && pen.join == JOIN_MITER ? std::max<double>(pen.miterLimit, std::sqrt(2.0)) : std::sqrt(2.0);
  return static_cast<LONG>(std::ceil(half * factor)) + 1;
}

// Path bounds are in 28.4 fixed point. The left and top are floored, the right and bottom ceiled
// and made exclusive with +1, and each side is widened by reach. With reach 0, xLeft = xRight = 40
// (2.5 px) gives left 2, right 4.
RECTL PathBounds(PATHOBJ* ppo, LONG reach) {
  RECTFX b{};
  PATHOBJ_vGetBounds(ppo, &b);
  const auto lo = [reach](FIX v) { return static_cast<LONG>(std::floor(v / 16.0)) - reach; };
  const auto hi = [reach](FIX v) { return static_cast<LONG>(std::ceil(v / 16.0)) + 1 + reach; };
  return RECTL{lo(b.xLeft), lo(b.yTop), hi(b.xRight), hi(b.yBottom)};
}

// Each value must lie within ±kMaxDeviceCoordinate. The first one outside sets
// ERROR_INVALID_PARAMETER.
bool InDeviceSpace(std::initializer_list<LONG> values) {
  for (LONG v : values) {
    if (v < -engine::kMaxDeviceCoordinate || v > engine::kMaxDeviceCoordinate) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
  }
  return true;
}

bool ValidRop2(ULONG rop2) {
  if (rop2 >= R2_BLACK && rop2 <= R2_WHITE) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

bool ValidBrush(const Brush& brush) {
  // HS_DDI_MAX itself is accepted; MakeBrush and Mix treat it as a solid brush, and only values
  // below it as hatches.
  if (brush.hatch <= HS_DDI_MAX) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

RECTL OrderedRect(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

// Inverted rectangles also count as empty.
bool EmptyRect(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// Each edge moves in 64 bits and saturates at the LONG range. Growing a left edge at LONG's
// minimum by 1 leaves it at the minimum.
RECTL Grow(const RECTL& r, LONG by) {
  const auto add = [](LONG v, LONG d) {
    const LONGLONG s = LONGLONG{v} + d;
    return static_cast<LONG>(
        std::clamp<LONGLONG>(s, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
  };
  return RECTL{add(r.left, -by), add(r.top, -by), add(r.right, by), add(r.bottom, by)};
}

namespace {

// Edges are inclusive, so a rectangle holds itself.
bool Holds(const RECTL& outer, const RECTL& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Only a positive-area overlap counts: rectangles that share just an edge do not meet.
bool Meets(const RECTL& a, const RECTL& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

}  // namespace

// The machine stays bound for the call's whole life. If the surface cannot be locked, so_ stays
// null and the error is ERROR_INVALID_HANDLE.
DrawCall::DrawCall(const std::shared_ptr<Machine>& machine, DeviceContext::Drawing& drawing)
    : scope_(machine), drawing_(drawing) {
  hooks_ = drawing.device.Hooks();
  if (drawing.device.Surface()) so_ = EngLockSurface(drawing.device.Surface());
  if (!so_) SetLastError(ERROR_INVALID_HANDLE);
}

DrawCall::~DrawCall() {
  // The objects go before the surface they were made for, on the bound machine.
  const DWORD error = GetLastError();
  brushes_.clear();
  trivial_.reset();
  identity_.reset();
  xlate_.reset();
  if (so_) EngUnlockSurface(so_);
  SetLastError(error);
}

// Nothing visible returns null. A simple selected clip, or none, whose region wholly holds the
// area gets a trivial clip of the area itself. Any other case gets the selected clip, or one of
// the whole surface, built once per drawing. Example: surface (0,0,100,100) and bounds
// (-5,0,10,10) meet but are not held, so they get the surface clip.
CLIPOBJ* DrawCall::Clip(const RECTL& bounds) {
  const RECTL area = OrderedRect(bounds);
  CLIPOBJ* selected = drawing_.clip ? drawing_.clip->Object() : nullptr;
  const RECTL region = selected ? selected->rclBounds : drawing_.surface;
  if (!Meets(area, region)) return nullptr;
  const bool simple = !selected || selected->iDComplexity != DC_COMPLEX;
  if (simple && Holds(region, area)) {
    trivial_ = ClipObject::Trivial(area);
    return trivial_->Object();
  }
  if (selected) return selected;
  if (!drawing_.edge) drawing_.edge = ClipObject::Rectangle(drawing_.surface);
  return drawing_.edge->Object();
}

BRUSHOBJ* DrawCall::MakeBrush(const Brush& brush) {
  // Colours are converted to the device's format after the top byte is masked off.
  const ULONG color = drawing_.colors.FromRgb(brush.color & 0xFFFFFF);
  std::unique_ptr<BrushObject> object =
      brush.hatch < HS_DDI_MAX
          ? BrushObject::Hatch(brush.hatch, color,
                               drawing_.colors.FromRgb(brush.hatchBackground.value_or(0) & 0xFFFFFF))
          : BrushObject::Solid(color);
  if (!object) return nullptr;
  // The driver realises the brush when it asks for its realisation; a hatch comes with the device's pattern.
  const HDEV hdev = drawing_.device.Hdev();
  // The device's pattern surface for this hatch style, indexed by the style number.
  HSURF pattern = brush.hatch < HS_DDI_MAX ? drawing_.device.Patterns()[brush.hatch] : nullptr;
  object->SetRealizer(
      [hdev, pattern](BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* own, SURFOBJ* mask, XLATEOBJ* pxlo, ULONG hatch) {
        auto realize = reinterpret_cast<PFN_DrvRealizeBrush>(
            reinterpret_cast<void (*)()>(DriverFunction(hdev, INDEX_DrvRealizeBrush)));
        // A driver without DrvRealizeBrush fails the realisation.
        if (!realize) return FALSE;
        // The device's pattern is locked only for the driver call; with no pattern, the engine's
        // own surface is passed.
        SURFOBJ* device = pattern ? EngLockSurface(pattern) : nullptr;
        const BOOL ok = ddihost::CallEntry(FALSE, realize, pbo, target, device ? device : own, mask, pxlo, hatch);
        if (device) EngUnlockSurface(device);
        return ok;
      },
      so_);
  // Brushes stay owned by the call until it ends, so the pointers the driver holds stay valid.
  brushes_.push_back(std::move(object));
  return brushes_.back()->Object();
}

XFORMOBJ* DrawCall::Identity() {
  if (!identity_) identity_ = std::make_unique<TransformObject>(XFORML{1, 0, 0, 1, 0, 0});
  return identity_->Object();
}

XLATEOBJ* DrawCall::Xlate(const PaletteInfo& source) {
  // Each call replaces the previous translation.
  xlate_ = XlateObject::Between(source, drawing_.colors.Palette());
  return xlate_->Object();
}

MIX DrawCall::Mix(ULONG rop2, const Brush* brush) {
  const bool transparent = brush && brush->hatch < HS_DDI_MAX && !brush->hatchBackground;
  // The low byte is the foreground mix and the next byte the background. A hatch brush with no
  // background colour leaves the background alone with R2_NOP. For R2_COPYPEN (13) with a solid
  // brush the result is 0x0D0D.
  return rop2 | ((transparent ? R2_NOP : rop2) << 8);
}

bool DrawCall::Done(BOOL result) {
  if (result) return true;
  // A failed entry point is recorded with the DDI host before false is returned.
  ddihost::NoteEntryFailure();
  return false;
}

// Clears the last error just before the driver call, so any error afterwards comes from the
// driver.
void DrawCall::Begin() { SetLastError(ERROR_SUCCESS); }

}  // namespace appgdi
}  // namespace kq
