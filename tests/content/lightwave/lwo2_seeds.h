/*
 * Builds small LWO2 object files in memory and returns them as pairs of file name and bytes. Each
 * helper appends chunks to a writer its caller owns, and the helpers share no other state. Order
 * matters: points and faces belong to the layer chunk before them, and tags and maps then refer to
 * those points and polygons by index. lwo2_writer_c::form wraps the finished chunks last, once per
 * file. A changed value in a helper alters the bytes of every seed that calls it, so the committed
 * files must then be rewritten.
 */
#pragma once
// The seed files of the object-file fuzz target, made with our own writer: layers, points, a quad
// between triangles, polygon tags and one file per vertex-map type. The corpus test compares them
// with the committed files and rewrites them on request.

#include <string>
#include <utility>
#include <vector>

#include "tests/content/lightwave/lwo2_writer.h"

namespace lwo2_seeds {

inline void layer(lwo2_writer_c& _w, unsigned _number, const std::string& _name) {
  // The number is written as two bytes, so it must stay below 65536.
  _w.chunk("LAYR").u2(_number).u2(0).vec12(0.5f, 0.0f, -0.5f).s0(_name).end();
}

// Six points of a small box corner.
inline void points(lwo2_writer_c& _w) {
  _w.chunk("PNTS");
  _w.vec12(0, 0, 0).vec12(1, 0, 0).vec12(1, 1, 0).vec12(0, 1, 0).vec12(0, 0, 1).vec12(1, 0, 1);
  _w.end();
}

// A triangle, a quad and a triangle.
inline void faces(lwo2_writer_c& _w) {
  _w.chunk("POLS").id4("FACE");
  _w.u2(3).vx(0).vx(1).vx(2);
  _w.u2(4).vx(0).vx(1).vx(2).vx(3);
  // In LWO2 the low ten bits hold the vertex count and the top six hold flags: 0xFC03 is a
  // triangle with every flag bit set. A reader that does not mask them would expect 64515
  // vertices.
  _w.u2(0xFC00 | 3).vx(3).vx(4).vx(5);
  _w.end();
}

inline void tagsAndPolygonTags(lwo2_writer_c& _w) {
  // The first and third tags differ only in case, so the file shows whether names are matched by
  // case.
  _w.chunk("TAGS").s0("Hull").s0("Glass").s0("HULL").end();
  // Pairs of polygon and tag index, out of polygon order on purpose of coverage: polygon 2 takes
  // tag 2, "HULL", before polygon 1 takes tag 1, "Glass".
  _w.chunk("PTAG").id4("SURF").vx(0).u2(0).vx(2).u2(2).vx(1).u2(1).end();
  // Polygon 1, the quad, has no entry here, unlike in the SURF chunk.
  _w.chunk("PTAG").id4("SMGP").vx(0).u2(1).vx(2).u2(0).end();
}

// One layer with points and faces, then the map chunk.
inline std::string withMap(void (*_map)(lwo2_writer_c&)) {
  lwo2_writer_c w;
  layer(w, 0, "Mapped");
  points(w);
  faces(w);
  // The map comes last because its entries index the six points and three polygons above. A plain
  // function pointer is enough as long as the lambdas passed in capture nothing.
  _map(w);
  return lwo2_writer_c::form(w.str());
}

// Clips (a still, a sequence, a cross-reference), colour envelopes and a surface with colour,
// bump and normal-map-shader blocks and a comment script, on the tagged faces.
inline void materials(lwo2_writer_c& _w) {
  typedef lwo2_writer_c W;
  _w.bytes(W::clip(1, W::sub("STIL", W::s0s("C:/Images/hull.png"))));
  // Three digits and frames 1 to 4 between prefix and suffix: Images/seq001.png to
  // Images/seq004.png.
  _w.bytes(W::clip(2, W::sub("ISEQ", W().u1(3).u1(1).i2(0).u2(0).i2(1).i2(4).s0("Images/seq").s0(".png").str()) +
                          W::sub("TIME", W().f4(0.1f).f4(1.0f).f4(30.0f).str())));
  // Clip 3 holds no image of its own but refers to clip 1, so the colour block's IMAG 3 leads to
  // hull.png in two steps.
  _w.bytes(W::clip(3, W::sub("XREF", W().u4(1).s0("Ref").str())));
  _w.bytes(W::envelope(7, W::sub("PRE ", W::u2s(2)) + W::sub("KEY ", W().f4(0).f4(0.2f).str()) +
                              W::sub("KEY ", W().f4(1).f4(0.8f).str()) + W::sub("SPAN", W().id4("BEZI").f4(1).f4(2).str())));
  _w.bytes(W::envelope(8, W::sub("KEY ", W().f4(0).f4(0.5f).str())));
  const std::string colour = W::block("IMAP", W::channel("COLR") + W::sub("OPAC", W::u2s(3) + W::f4s(1)),
                                      W::sub("IMAG", W::u2s(3)) + W::sub("PROJ", W::u2s(2)) + W::sub("AXIS", W::u2s(1)) +
                                          W::sub("WRAP", W::u2s(0) + W::u2s(3)) + W::sub("WRPW", W::f4s(2)));
  const std::string sequence = W::block("IMAP", W::channel("COLR"), W::sub("IMAG", W::u2s(2)) + W::sub("PROJ", W::u2s(5)) +
                                                                        W::sub("VMAP", W::s0s("UVMap")));
  const std::string bump = W::block("IMAP", W::channel("BUMP"), W::sub("IMAG", W::u2s(1)) + W::sub("TAMP", W::f4s(0.5f) + W::u2s(0)));
  // The shader data nests its own image block and its own clip for normal.png, several sub-chunks
  // deep, and follows the function name inside FUNC.
  const std::string nmap =
      W::sub("NMAP", W::sub("TXTR", W::sub("TBLK", W::block("IMAP", W::channel("txtr"), W::sub("IMAG", W::u2s(1))))) +
                         W::sub("IMGS", W::sub("CLIP", W::sub("STIL", W::s0s("normal.png")))));
  const std::string shader = W::block("SHDR", W::channel("txtr"), W::sub("FUNC", W::s0s("NormalMapShader") + nmap));
  // The surface name matches tag 0. The 7 after the colour is the envelope index, pointing at
  // envelope 7 above; a 0 in that place means no envelope.
  _w.bytes(W::surface("Hull", W::sub("COLR", W().vec12(1, 0.5f, 0.25f).u2(7).str()) + W::sub("DIFF", W::f4s(0.8f) + W::u2s(0)) +
                                  W::sub("GLOS", W::f4s(0.4f) + W::u2s(0)) + W::sub("SMAN", W::f4s(1.5f)) +
                                  W::sub("VCOL", W().f4(1).u2(0).id4("RGB ").s0("Paint").str()) +
                                  W::sub("CMNT", W::s0s("setOpacity(0.5)")) + colour + sequence + bump + shader));
}

// Every seed by file name.
inline std::vector<std::pair<std::string, std::string>> all() {
  std::vector<std::pair<std::string, std::string>> seeds;

  lwo2_writer_c layers;
  layer(layers, 0, "Body");
  points(layers);
  // Layer numbers skip 1 and 3, and this layer has neither name nor points.
  layer(layers, 2, "");
  layer(layers, 4, "Gear");
  points(layers);
  seeds.emplace_back("layers.lwo", lwo2_writer_c::form(layers.str()));

  lwo2_writer_c pointsOnly;
  points(pointsOnly);
  seeds.emplace_back("points.lwo", lwo2_writer_c::form(pointsOnly.str()));

  lwo2_writer_c quad;
  layer(quad, 0, "Quad");
  points(quad);
  faces(quad);
  seeds.emplace_back("quad_between_triangles.lwo", lwo2_writer_c::form(quad.str()));

  lwo2_writer_c tagged;
  layer(tagged, 0, "Tagged");
  points(tagged);
  faces(tagged);
  tagsAndPolygonTags(tagged);
  seeds.emplace_back("polygon_tags.lwo", lwo2_writer_c::form(tagged.str()));

  seeds.emplace_back("vmap_txuv.lwo", withMap([](lwo2_writer_c& _w) {
    _w.chunk("VMAP").id4("TXUV").u2(2).s0("UVMap").vx(0).f4(0).f4(0).vx(1).f4(1).f4(0.25f).vx(2).f4(1).f4(1).end();
  }));
  seeds.emplace_back("vmad_txuv.lwo", withMap([](lwo2_writer_c& _w) {
    // VMAD entries give a point and then a polygon: point 2 on polygon 0 and point 3 on polygon 2,
    // both real corners of those faces.
    _w.chunk("VMAD").id4("TXUV").u2(2).s0("UVMap").vx(2).vx(0).f4(0.5f).f4(0.5f).vx(3).vx(2).f4(0).f4(1).end();
  }));
  seeds.emplace_back("vmap_rgb.lwo", withMap([](lwo2_writer_c& _w) {
    _w.chunk("VMAP").id4("RGB ").u2(3).s0("Paint").vx(0).f4(1).f4(0).f4(0).vx(5).f4(0).f4(0).f4(1).end();
  }));
  seeds.emplace_back("vmap_rgba.lwo", withMap([](lwo2_writer_c& _w) {
    _w.chunk("VMAP").id4("RGBA").u2(4).s0("Glow").vx(1).f4(0.2f).f4(0.4f).f4(0.6f).f4(0.8f).end();
  }));
  seeds.emplace_back("vmap_wght.lwo", withMap([](lwo2_writer_c& _w) {
    // The last entry's point index takes the 4-byte VX form (maps do not test their indices).
    _w.chunk("VMAP").id4("WGHT").u2(1).s0("Spine").vx(0).f4(1).vx(4).f4(0.5f).vx(0x12345).f4(0.1f).end();
    // Point 4 on polygon 2 gets 0.25 where the map above gives the point 0.5; the map name differs
    // only in case.
    _w.chunk("VMAD").id4("WGHT").u2(1).s0("SPINE").vx(4).vx(2).f4(0.25f).end();
  }));
  seeds.emplace_back("vmap_morf.lwo", withMap([](lwo2_writer_c& _w) {
    // MORF values are offsets: point 2 goes from (1, 1, 0) to (1, 1.1, 0).
    _w.chunk("VMAP").id4("MORF").u2(3).s0("Smile").vx(2).vec12(0, 0.1f, 0).end();
  }));
  seeds.emplace_back("vmap_spot.lwo", withMap([](lwo2_writer_c& _w) {
    // SPOT values are absolute positions: point 3 goes from (0, 1, 0) to (0, 2, 0).
    _w.chunk("VMAP").id4("SPOT").u2(3).s0("Open").vx(3).vec12(0, 2, 0).end();
  }));
  lwo2_writer_c surfaced;
  layer(surfaced, 0, "Surfaced");
  points(surfaced);
  faces(surfaced);
  tagsAndPolygonTags(surfaced);
  // The names UVMap and Paint must match those in the surface's VMAP and VCOL sub-chunks, or its
  // references lead to no map.
  surfaced.chunk("VMAP").id4("TXUV").u2(2).s0("UVMap").vx(0).f4(0).f4(0).vx(1).f4(1).f4(0.25f).end();
  surfaced.chunk("VMAP").id4("RGB ").u2(3).s0("Paint").vx(0).f4(1).f4(0).f4(0).end();
  surfaced.chunk("VMAP").id4("WGHT").u2(1).s0("Spine").vx(0).f4(1).vx(2).f4(0.5f).end();
  surfaced.chunk("VMAP").id4("MORF").u2(3).s0("Smile").vx(2).vec12(0, 0.1f, 0).end();
  materials(surfaced);
  seeds.emplace_back("surfaces.lwo", lwo2_writer_c::form(surfaced.str()));
  return seeds;
}

}  // namespace lwo2_seeds
