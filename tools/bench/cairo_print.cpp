// kqbench_cairo: the other side of kqbench's pairs. Prints a job file of the benchmark's ops (text, rect, line, path
// with M, L, C and Z, image of a PNG file, gradient over a rectangle) to a PDF with cairo's PDF surface, reading the job a page at a time.
// Font files are taken from beside the job, else found through fontconfig; cairo embeds subsets with ToUnicode.
//
//   kqbench_cairo JOB.json OUT.pdf
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Every error the tool throws ends up as one line on stderr from main.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Rgb {
  double r, g, b;
};

Rgb ColorOf(const Json& value) {
  const std::string text = value.get<std::string>();
  unsigned c = 0;
  // Exactly "#" and six hex digits are accepted, so a named colour throws.
  if (text.size() != 7 || text[0] != '#' || std::sscanf(text.c_str() + 1, "%6x", &c) != 1)
    throw Failure("not a colour: " + text);
  // The value is split into bytes and scaled to 0 to 1: "#102030" gives 16/255, 32/255 and 48/255.
  return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0};
}

// A font file by its name through fontconfig's list of the system's fonts, as kqprint walks the font folders.
std::filesystem::path FontconfigFile(const std::string& name) {
  FcPattern* pattern = FcPatternCreate();
  // Only each font's file path is asked for; its file name is compared without case, and the first
  // match wins, with an empty path when none matches.
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  std::filesystem::path found;
  for (int i = 0; fonts && i < fonts->nfont && found.empty(); ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
        strcasecmp(std::filesystem::path(reinterpret_cast<const char*>(file)).filename().c_str(), name.c_str()) == 0)
      found = reinterpret_cast<const char*>(file);
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

// One cairo context draws on one PDF surface for the whole job; fonts and images are loaded once
// by name and freed in the destructor.
class Printer {
 public:
  Printer(std::filesystem::path folder, const std::filesystem::path& output) : folder_(std::move(folder)) {
    // The page size is in points; kqbench's jobs draw on 595 by 842.
    surface_ = cairo_pdf_surface_create(output.c_str(), 595.28, 841.89);  // A4, as kqbench's jobs ask
    cr_ = cairo_create(surface_);
  }
  ~Printer() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    for (auto& [name, face] : fonts_) cairo_font_face_destroy(face);
    for (auto& [name, image] : images_) cairo_surface_destroy(image);
  }

  void Page(const Json& page) {
    for (const Json& op : page.at("ops")) Op(op);
    // Ops are drawn in job order, then the page is emitted and a new one begun.
    cairo_show_page(cr_);
    ++pages_;
  }

  // Finishes the file; false when cairo failed anywhere on the way.
  bool Finish() {
    cairo_surface_finish(surface_);
    // cairo's errors stick to the context and surface, so a failure on any page shows up here.
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
  }
  long Pages() const { return pages_; }

 private:
  void Op(const Json& op) {
    const std::string name = op.at("op").get<std::string>();
    if (name == "text") {
      Text(op);
    } else if (name == "rect") {
      const Json& r = op.at("rect");
      // A job's rect is two corners, x0, y0, x1, y1, which cairo wants as origin, width and
      // height.
      cairo_rectangle(cr_, r[0], r[1], r[2].get<double>() - r[0].get<double>(),
                      r[3].get<double>() - r[1].get<double>());
      Fill(op.at("fill"), false);
    } else if (name == "line") {
      cairo_move_to(cr_, op.at("from")[0], op.at("from")[1]);
      cairo_line_to(cr_, op.at("to")[0], op.at("to")[1]);
      Stroke(op.at("stroke"));
    } else if (name == "path") {
      Path(op.at("d").get<std::string>());
      // The fill keeps the path when a stroke follows, so both draw the same outline.
      if (op.contains("fill")) Fill(op.at("fill"), op.contains("stroke"));
      if (op.contains("stroke")) Stroke(op.at("stroke"));
      // Clears a path left by an op that has neither fill nor stroke, so it does not join the next
      // op's path.
      cairo_new_path(cr_);
    } else if (name == "image") {
      Image(op);
    } else if (name == "gradient") {
      Gradient(op);
    } else {
      throw Failure("op \"" + name + "\" is not one of the benchmark's");
    }
  }

  void Text(const Json& op) {
    const Json& font = op.at("font");
    cairo_set_font_face(cr_, Font(font.at("file").get<std::string>()));
    cairo_set_font_size(cr_, font.at("size").get<double>());
    cairo_font_extents_t extents;
    cairo_font_extents(cr_, &extents);
    const Rgb c = ColorOf(op.value("color", Json("#000000")));
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    // The op's point is the text's top left, as the print tool draws it.
    cairo_move_to(cr_, op.at("at")[0], op.at("at")[1].get<double>() + extents.ascent);
    cairo_show_text(cr_, op.at("text").get<std::string>().c_str());
  }

  void Fill(const Json& fill, bool preserve) {
    // A fill is either a bare colour or an object with a colour and an optional "evenodd" rule;
    // anything else fills with the winding rule.
    const Json& color = fill.is_object() ? fill.at("color") : fill;
    cairo_set_fill_rule(cr_, fill.is_object() && fill.value("rule", "") == "evenodd" ? CAIRO_FILL_RULE_EVEN_ODD
                                                                                     : CAIRO_FILL_RULE_WINDING);
    const Rgb c = ColorOf(color);
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    preserve ? cairo_fill_preserve(cr_) : cairo_fill(cr_);
  }

  void Stroke(const Json& stroke) {
    const Json& color = stroke.is_object() ? stroke.at("color") : stroke;
    // A bare colour, or an object without "width", strokes 1 point wide.
    cairo_set_line_width(cr_, stroke.is_object() ? stroke.value("width", 1.0) : 1.0);
    const Rgb c = ColorOf(color);
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_stroke(cr_);
  }

  void Path(const std::string& d) {
    std::istringstream in(d);
    std::string command;
    while (in >> command) {
      double p[6];
      // Each command takes a fixed count of numbers (M and L 2, C 6, Z 0); an unknown command or a
      // missing number throws, so p is never read unfilled.
      const int count = command == "M" || command == "L" ? 2 : command == "C" ? 6 : command == "Z" ? 0 : -1;
      if (count < 0) throw Failure("path command \"" + command + "\" is not one of the benchmark's");
      for (int i = 0; i < count; ++i)
        if (!(in >> p[i])) throw Failure("path \"" + d + "\": a number is missing");
      if (command == "M") cairo_move_to(cr_, p[0], p[1]);
      if (command == "L") cairo_line_to(cr_, p[0], p[1]);
      if (command == "C") cairo_curve_to(cr_, p[0], p[1], p[2], p[3], p[4], p[5]);
      if (command == "Z") cairo_close_path(cr_);
    }
  }

  // "rect-h" and "rect-v" from the first colour to the second; "triangles" the rectangle's two halves with the
  // colours of its corners (top left, top right, bottom right, bottom left).
  void Gradient(const Json& op) {
    const std::string mode = op.at("mode").get<std::string>();
    const Json& r = op.at("rect");
    const Json& colors = op.at("colors");
    // The rectangle's corners, x0, y0 top left and x1, y1 bottom right.
    const double x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
    cairo_pattern_t* pattern = nullptr;
    if (mode == "triangles") {
      pattern = cairo_pattern_create_mesh();
      const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
      // The two patches split the rectangle along the diagonal from its top left to its bottom
      // right; within each patch, corner k takes the colour of corner c of the rectangle.
      for (const auto& corners : {std::array{0, 1, 2}, std::array{0, 2, 3}}) {
        cairo_mesh_pattern_begin_patch(pattern);
        for (unsigned k = 0; k < 3; ++k) {
          const int c = corners[k];
          k ? cairo_mesh_pattern_line_to(pattern, xs[c], ys[c]) : cairo_mesh_pattern_move_to(pattern, xs[c], ys[c]);
          const Rgb rgb = ColorOf(colors.at(c));
          cairo_mesh_pattern_set_corner_color_rgb(pattern, k, rgb.r, rgb.g, rgb.b);
        }
        cairo_mesh_pattern_end_patch(pattern);
      }
    } else if (mode == "rect-h" || mode == "rect-v") {
      // A horizontal gradient varies along x only, a vertical one along y only; the first colour
      // is the stop at 0 and the second the stop at 1.
      pattern = mode == "rect-h" ? cairo_pattern_create_linear(x0, 0, x1, 0) : cairo_pattern_create_linear(0, y0, 0, y1);
      for (int k = 0; k < 2; ++k) {
        const Rgb rgb = ColorOf(colors.at(k));
        cairo_pattern_add_color_stop_rgb(pattern, k, rgb.r, rgb.g, rgb.b);
      }
    } else {
      throw Failure("gradient mode \"" + mode + "\" is not one of the benchmark's");
    }
    // The pattern fills only the op's rectangle.
    cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
    cairo_set_source(cr_, pattern);
    cairo_fill(cr_);
    // The context has taken its own reference to the pattern, so it is released here.
    cairo_pattern_destroy(pattern);
  }

  void Image(const Json& op) {
    const std::string name = op.at("file").get<std::string>();
    // A reference into the cache, so a newly read image is stored under its name.
    cairo_surface_t*& image = images_[name];
    if (!image) {
      image = cairo_image_surface_create_from_png((folder_ / name).c_str());
      if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) throw Failure(name + ": not a PNG file cairo reads");
    }
    const Json& r = op.at("rect");
    const double x = r[0], y = r[1], w = r[2].get<double>() - x, h = r[3].get<double>() - y;
    // Saved and restored so the move and scale apply only to this paint.
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    // Scales the image's pixels to the box: the 1200-pixel-wide photo in a 468-point box scales by
    // 0.39.
    cairo_scale(cr_, w / cairo_image_surface_get_width(image), h / cairo_image_surface_get_height(image));
    cairo_set_source_surface(cr_, image, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  cairo_font_face_t* Font(const std::string& name) {
    // A reference into the cache; a face made here stays for every later text op with the same
    // name.
    cairo_font_face_t*& face = fonts_[name];
    if (face) return face;
    std::error_code ec;
    std::filesystem::path file = folder_ / name;
    // A file beside the job wins over a system font of the same name.
    if (!std::filesystem::is_regular_file(file, ec)) file = FontconfigFile(name);
    if (file.empty()) throw Failure("font " + name + " is neither beside the job nor known to fontconfig");
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
    // Index 0 takes the file's first face.
    FcPatternAddInteger(pattern, FC_INDEX, 0);
    face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    return face;
  }

  std::filesystem::path folder_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::map<std::string, cairo_font_face_t*> fonts_;
  std::map<std::string, cairo_surface_t*> images_;
  long pages_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Exit codes: 2 for a wrong command line, 1 for any other failure, 0 for a written PDF.
  if (argc != 3) {
    std::fprintf(stderr, "usage: kqbench_cairo JOB.json OUT.pdf\n");
    return 2;
  }
  const std::filesystem::path jobFile = argv[1];
  std::ifstream in(jobFile, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kqbench_cairo: %s cannot be read\n", argv[1]);
    return 1;
  }
  // What cairo and fontconfig keep for the process is handed back at the end, so a leak checker sees only ours.
  struct Release {
    // Declared before the try block, so it runs after the printer and its surfaces and faces are
    // destroyed.
    ~Release() {
      cairo_debug_reset_static_data();
      FcFini();
    }
  } release;
  try {
    // Fonts and images are looked up in the job's own folder.
    Printer printer(std::filesystem::absolute(jobFile).parent_path(), argv[2]);
    // Each page is drawn as soon as it is read and then dropped, so memory stays that of a page.
    Json::parser_callback_t onEvent = [&](int depth, nlohmann::json::parse_event_t event, Json& parsed) {
      // A page, an element of the "pages" array in the root object, ends at depth 2; returning
      // false drops it from the parsed result, so parsed pages do not pile up.
      if (event != nlohmann::json::parse_event_t::object_end || depth != 2) return true;
      printer.Page(parsed);
      return false;
    };
    // What remains is the root object with its pages dropped; anything else is not a job.
    if (!Json::parse(in, onEvent).is_object()) throw Failure("a job is a JSON object");
    // A job whose pages never reached depth 2 would otherwise leave an empty PDF.
    if (printer.Pages() == 0) throw Failure("the job has no pages");
    if (!printer.Finish()) throw Failure("cairo could not write the PDF");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kqbench_cairo: %s\n", e.what());
    return 1;
  }
  return 0;
}
