#include "scene/strip.h"

#include <algorithm>
#include <deque>
#include <new>
#include <type_traits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

unsigned cacheSize = 16;

// Runs found per round of seeds.
const int samplesPerRound = 10;

struct strip_edge_c;

struct strip_face_c {
  int v0, v1, v2;
  // The edges (v0, v1), (v1, v2), (v2, v0) as the adjacency holds them; null for fake faces.
  strip_edge_c* edges[3] = {nullptr, nullptr, nullptr};
  // The neighbour a strip may enter across each of those edges (see neighbourAcross); set once the
  // adjacency is complete.
  strip_face_c* across[3] = {nullptr, nullptr, nullptr};
  int stripId = -1;
  int trialStripId = -1;
  int trialId = -1;
  bool fake = false;

  strip_face_c(int _v0, int _v1, int _v2, bool _fake = false) : v0(_v0), v1(_v1), v2(_v2), fake(_fake) {}
  bool has(int _v) const { return v0 == _v || v1 == _v || v2 == _v; }
  bool degenerate() const { return v0 == v1 || v1 == v2 || v0 == v2; }
};

struct strip_edge_c {
  int v0, v1;
  strip_face_c* face0;
  strip_face_c* face1 = nullptr;
  strip_edge_c* next0 = nullptr;  // next edge in v0's list
  strip_edge_c* next1 = nullptr;  // next edge in v1's list

  strip_edge_c(int _v0, int _v1, strip_face_c* _face) : v0(_v0), v1(_v1), face0(_face) {}
  strip_edge_c* nextOf(int _v) const { return v0 == _v ? next0 : next1; }
  // The face on the other side from _face; null when _face is not on this edge.
  strip_face_c* other(const strip_face_c* _face) const {
    if (face0 == _face) return face1;
    if (face1 == _face) return face0;
    return nullptr;
  }
};

struct strip_seed_c {
  strip_face_c* face;
  strip_edge_c* edge;
  bool towardV1;
};

struct strip_run_c {
  strip_seed_c seed;
  std::vector<strip_face_c*> faces;
  int stripId;
  int trialId;
  bool visited = false;
  int degenerateCount = 0;

  // Taken for this run: committed anywhere, or (in a trial) taken by this trial.
  bool taken(const strip_face_c* _f) const { return _f->stripId >= 0 || (trialId >= 0 && _f->trialId == trialId); }
  bool holds(const strip_face_c* _f) const { return trialId >= 0 ? _f->trialStripId == stripId : _f->stripId == stripId; }
  void take(strip_face_c* _f) const {
    if (trialId >= 0) {
      _f->trialId = trialId;
      _f->trialStripId = stripId;
    } else {
      _f->stripId = stripId;
      _f->trialId = -1;
    }
  }
  void commit() {
    trialId = -1;
    for (strip_face_c* f : faces) take(f);
  }
  int realFaces() const { return static_cast<int>(faces.size()) - degenerateCount; }
};

class vertex_cache_c {
public:
  explicit vertex_cache_c(int _size) : entries_(_size, -1) {}
  bool contains(int _v) const { return std::find(entries_.begin(), entries_.end(), _v) != entries_.end(); }
  // Returns the entry that falls out (-1 while the cache is filling).
  int add(int _v) {
    const int out = entries_.back();
    std::move_backward(entries_.begin(), entries_.end() - 1, entries_.end());
    entries_[0] = _v;
    return out;
  }

private:
  std::vector<int> entries_;
};

// True (clockwise) when _b follows _a in the face's cyclic order v0 -> v1 -> v2 -> v0.
bool windingOf(int _a, int _b, const strip_face_c& _f) {
  return (_a == _f.v0 && _b == _f.v1) || (_a == _f.v1 && _b == _f.v2) || (_a == _f.v2 && _b == _f.v0);
}

// A store that never moves what it holds, filled a large block at a time: the trials make a fake
// face for every other face of a fan, and many small allocations cost more than the walk. A reset
// store hands out its blocks again.
template <class T>
class block_store_c {
public:
  template <class... A>
  T* make(A&&... _args) {
    if (used_ == blockSize || blocks_.empty()) {
      if (!blocks_.empty()) ++block_;
      if (block_ == blocks_.size()) blocks_.emplace_back(static_cast<T*>(::operator new(sizeof(T) * blockSize)));
      used_ = 0;
    }
    T* made = new (blocks_[block_].get() + used_) T(std::forward<A>(_args)...);
    ++used_;
    return made;
  }
  // Everything made so far is dropped (T must not need destruction).
  void reset() {
    block_ = 0;
    used_ = 0;
  }

private:
  static constexpr size_t blockSize = 4096;
  struct release_s {
    void operator()(T* _block) const { ::operator delete(_block); }
  };
  std::vector<std::unique_ptr<T, release_s>> blocks_;
  size_t block_ = 0;
  size_t used_ = 0;
};

static_assert(std::is_trivially_destructible<strip_face_c>::value, "faces are freed with their block");

class strip_builder_c {
public:
  strip_builder_c(const uint32_t* _indices, uint32_t _count, int _cacheSize);
  std::vector<uint16_t> build();

private:
  void buildAdjacency();
  strip_edge_c* findEdge(int _a, int _b) const;
  strip_edge_c* edgeOf(const strip_face_c* _face, int _a, int _b) const;
  strip_face_c* newFace(int _v0, int _v1, int _v2, bool _fake);
  strip_run_c* newRun(const strip_seed_c& _seed, int _trialId);

  void findAllStrips();
  strip_face_c* pickSeedFace();
  int firstFree(int _from);
  strip_face_c* findBoundaryFace() const;
  void growStrip(strip_run_c& _run);
  void walk(strip_run_c& _run, std::vector<int>& _list, std::vector<strip_face_c*>& _faces, bool _backward);
  strip_face_c* neighbour(int _a, int _b, const strip_face_c* _face) const;
  strip_face_c* neighbourAcross(int _a, int _b, const strip_face_c* _face) const;
  bool findContinuation(const strip_run_c& _run, strip_seed_c& _seed) const;

  std::vector<strip_run_c*> splitAndOrderStrips(const std::vector<strip_run_c*>& _runs);
  void cut(strip_run_c& _run, std::vector<strip_run_c*>& _pieces);
  int neighbourCount(const strip_face_c& _f) const;
  void firstTriangle(const strip_run_c& _run, int& _v0, int& _v1, int& _v2) const;
  std::vector<uint16_t> stitchStrips(const std::vector<strip_run_c*>& _runs) const;

  std::vector<uint16_t> indices_;
  int cacheSize_;
  // Stores that never move what they hold, allocated a block at a time.
  block_store_c<strip_face_c> faceStore_;  // trivially destructible: the blocks are freed whole
  // The fake faces of the trial being grown and of the best trial of the round so far; the winner's
  // move to faceStore_ when it is committed.
  block_store_c<strip_face_c> trialFakes_[2];
  int growing_ = 0;
  std::deque<strip_edge_c> edgeStore_;
  std::deque<strip_run_c> runStore_;
  std::vector<strip_run_c*> committed_;
  std::vector<strip_face_c*> faces_;
  std::vector<strip_edge_c*> heads_;
  // Every edge by its two vertices, and every face kept by its three in order: the look-ups of the
  // adjacency, whatever the number of edges at a vertex.
  std::unordered_map<uint32_t, strip_edge_c*> edgeIndex_;
  std::unordered_set<uint64_t> faceIndex_;
  std::vector<int> runVertexMark_;
  std::vector<int> nextFree_;  // per position in faces_: where to look on for a face without a strip
  std::vector<strip_face_c*> forwardFaces_, backwardFaces_;  // growStrip's working lists
  std::vector<int> forwardList_, backwardList_;
  int runMark_ = 0;
  int nextStripId_ = 0;
  int nextTrialId_ = 0;
  bool firstPick_ = true;
  float jump_ = 0.0f;
};

strip_builder_c::strip_builder_c(const uint32_t* _indices, uint32_t _count, int _cacheSize) : cacheSize_(_cacheSize) {
  indices_.reserve(_count);
  uint16_t largest = 0;
  for (uint32_t i = 0; i < _count; ++i) {
    indices_.push_back(static_cast<uint16_t>(_indices[i]));
    largest = std::max(largest, indices_.back());
  }
  heads_.assign(_count ? size_t(largest) + 1 : 0, nullptr);
  runVertexMark_.assign(heads_.size(), -1);
}

strip_face_c* strip_builder_c::newFace(int _v0, int _v1, int _v2, bool _fake) {
  return faceStore_.make(_v0, _v1, _v2, _fake);
}

strip_run_c* strip_builder_c::newRun(const strip_seed_c& _seed, int _trialId) {
  runStore_.emplace_back();
  strip_run_c* run = &runStore_.back();
  run->seed = _seed;
  run->stripId = nextStripId_++;
  run->trialId = _trialId;
  return run;
}

// The key of the edge between two vertices (16-bit indices), whichever comes first.
uint32_t edgeKey(int _a, int _b) {
  return _a < _b ? uint32_t(_a) << 16 | uint32_t(_b) : uint32_t(_b) << 16 | uint32_t(_a);
}

strip_edge_c* strip_builder_c::findEdge(int _a, int _b) const {
  if (_a < 0 || _b < 0 || size_t(_a) >= heads_.size() || size_t(_b) >= heads_.size()) return nullptr;
  const auto found = edgeIndex_.find(edgeKey(_a, _b));
  return found == edgeIndex_.end() ? nullptr : found->second;
}

// The edge (a, b) of a face from the face's own edges, without searching the vertex's edge list;
// findEdge for a pair that is not a side of the face.
strip_edge_c* strip_builder_c::edgeOf(const strip_face_c* _face, int _a, int _b) const {
  const int v[3] = {_face->v0, _face->v1, _face->v2};
  for (int i = 0; i < 3; ++i) {
    const int p = v[i], q = v[(i + 1) % 3];
    if (_face->edges[i] && ((p == _a && q == _b) || (p == _b && q == _a))) return _face->edges[i];
  }
  return findEdge(_a, _b);
}

void strip_builder_c::buildAdjacency() {
  edgeIndex_.reserve(indices_.size());
  faceIndex_.reserve(indices_.size() / 3);
  for (size_t k = 0; k + 2 < indices_.size(); k += 3) {
    const int v[3] = {indices_[k], indices_[k + 1], indices_[k + 2]};
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
    strip_face_c* face = newFace(v[0], v[1], v[2], false);
    bool maybeDuplicate = true;
    strip_edge_c* linked[3];
    int linkedCount = 0;
    for (int i = 0; i < 3; ++i) {
      const int a = v[i], b = v[(i + 1) % 3];
      strip_edge_c* e = findEdge(a, b);
      if (!e) {
        edgeStore_.emplace_back(a, b, face);
        e = &edgeStore_.back();
        edgeIndex_.emplace(edgeKey(a, b), e);
        e->next0 = heads_[a];
        heads_[a] = e;
        e->next1 = heads_[b];
        heads_[b] = e;
        maybeDuplicate = false;
      } else if (!e->face1) {
        e->face1 = face;
        linked[linkedCount++] = e;
      }
      face->edges[i] = e;
    }
    const uint64_t faceKey = uint64_t(v[0]) << 32 | uint64_t(v[1]) << 16 | uint64_t(v[2]);
    const bool duplicate = maybeDuplicate && faceIndex_.count(faceKey) != 0;
    if (duplicate) {
      for (int i = 0; i < linkedCount; ++i) linked[i]->face1 = nullptr;
      for (strip_edge_c*& e : face->edges) e = nullptr;  // never used: not a face of the mesh
    } else {
      faces_.push_back(face);
      faceIndex_.insert(faceKey);
    }
  }
  for (strip_face_c* f : faces_) {
    const int v[3] = {f->v0, f->v1, f->v2};
    for (int i = 0; i < 3; ++i) f->across[i] = neighbourAcross(v[i], v[(i + 1) % 3], f);
  }
}

strip_face_c* strip_builder_c::findBoundaryFace() const {
  strip_face_c* best = nullptr;
  int bestCount = 0;
  for (strip_face_c* f : faces_) {
    int count = 0;
    for (auto [a, b] : {std::pair<int, int>{f->v0, f->v1}, {f->v1, f->v2}, {f->v2, f->v0}}) {
      const strip_edge_c* e = edgeOf(f, a, b);
      if (e && !e->face1) ++count;
    }
    if (count > bestCount) {
      best = f;
      bestCount = count;
    }
  }
  return best;
}

strip_face_c* strip_builder_c::pickSeedFace() {
  const int count = static_cast<int>(faces_.size());
  int start = -1;
  if (firstPick_) {
    if (strip_face_c* boundary = findBoundaryFace())
      start = static_cast<int>(std::find(faces_.begin(), faces_.end(), boundary) - faces_.begin());
    firstPick_ = false;
  }
  if (start < 0) start = static_cast<int>(static_cast<float>(count - 1) * jump_);
  jump_ += 0.1f;
  if (jump_ > 1.0f) jump_ = 0.05f;
  if (count == 0) return nullptr;
  start = std::min(std::max(start, 0), count - 1);
  // The first face without a strip from start on, wrapping to the beginning.
  int free = firstFree(start);
  if (free == count) free = firstFree(0);
  return free < count ? faces_[size_t(free)] : nullptr;
}

int strip_builder_c::firstFree(int _from) {
  const int count = static_cast<int>(faces_.size());
  if (nextFree_.empty()) {
    nextFree_.resize(size_t(count) + 1);
    for (int i = 0; i <= count; ++i) nextFree_[size_t(i)] = i;
  }
  // A face that has a strip keeps it, so a face found taken is skipped from then on; the skips
  // are shortened to the face found.
  int found = _from;
  while (found < count) {
    if (nextFree_[size_t(found)] != found) found = nextFree_[size_t(found)];
    else if (faces_[size_t(found)]->stripId != -1) {
      nextFree_[size_t(found)] = found + 1;
      ++found;
    }
    else break;
  }
  for (int k = _from; k < found;) {
    const int next = nextFree_[size_t(k)];
    nextFree_[size_t(k)] = found;
    k = next;
  }
  return found;
}

// The first of the face's vertices that is not among the last two indices; when all are (a
// degenerate face), the vertex the face holds twice; -1 when there is none.
int nextStripIndex(const std::vector<int>& _list, const strip_face_c& _f) {
  const int a = _list[_list.size() - 2], b = _list[_list.size() - 1];
  for (int v : {_f.v0, _f.v1, _f.v2})
    if (v != a && v != b) return v;
  if (_f.v0 == _f.v1 || _f.v0 == _f.v2) return _f.v0;
  if (_f.v1 == _f.v2) return _f.v1;
  return -1;
}

// The face across the edge (a, b) from _face, when its winding agrees with _face's (a strip
// through two faces wound against each other would turn one of them over) and it is not the
// other side of a double-sided triangle (the strip cannot tell the two apart).
strip_face_c* strip_builder_c::neighbourAcross(int _a, int _b, const strip_face_c* _face) const {
  const strip_edge_c* e = edgeOf(_face, _a, _b);
  strip_face_c* other = e ? e->other(_face) : nullptr;
  if (!other || (other->has(_face->v0) && other->has(_face->v1) && other->has(_face->v2))) return nullptr;
  const bool forward = windingOf(_a, _b, *_face);
  if (windingOf(_a, _b, *other) == forward) return nullptr;
  return other;
}

// neighbourAcross from the face's table when (a, b) is one of its sides: the answer depends only
// on the side, not on the direction it is named in, and the adjacency does not change once built.
inline strip_face_c* strip_builder_c::neighbour(int _a, int _b, const strip_face_c* _face) const {
  // The side (a, b) is the one that leaves out the face's third vertex.
  const int i = _face->v0 != _a && _face->v0 != _b ? 1 : _face->v1 != _a && _face->v1 != _b ? 2 : 0;
  const strip_edge_c* e = _face->edges[i];
  if (e && ((e->v0 == _a && e->v1 == _b) || (e->v0 == _b && e->v1 == _a))) return _face->across[i];
  return neighbourAcross(_a, _b, _face);
}

void strip_builder_c::walk(strip_run_c& _run, std::vector<int>& _list, std::vector<strip_face_c*>& _faces, bool _backward) {
  const strip_face_c* current = _run.seed.face;
  strip_face_c* next = neighbour(_list[_list.size() - 2], _list.back(), current);
  while (next && !_run.taken(next)) {
    if (_backward && runVertexMark_[next->v0] == runMark_ && runVertexMark_[next->v1] == runMark_ &&
        runVertexMark_[next->v2] == runMark_)
      break;
    const int b = _list[_list.size() - 2], c = _list.back();
    const int d = nextStripIndex(_list, *next);
    if (d < 0) break;
    const strip_face_c* after = neighbour(c, d, next);
    if (!after || _run.taken(after)) {
      const strip_face_c* swapped = neighbour(b, d, next);
      if (swapped && !_run.taken(swapped)) {
        strip_face_c* fake = trialFakes_[growing_].make(b, c, b, true);
        _run.take(fake);
        ++_run.degenerateCount;
        _faces.push_back(fake);
        _list.push_back(b);
      }
    }
    _faces.push_back(next);
    _run.take(next);
    for (int v : {next->v0, next->v1, next->v2}) runVertexMark_[v] = runMark_;
    _list.push_back(d);
    current = next;
    next = neighbour(_list[_list.size() - 2], _list.back(), current);
  }
}

void strip_builder_c::growStrip(strip_run_c& _run) {
  ++runMark_;
  strip_face_c* start = _run.seed.face;
  const strip_edge_c* edge = _run.seed.edge;
  const int a = _run.seed.towardV1 ? edge->v0 : edge->v1;
  const int b = _run.seed.towardV1 ? edge->v1 : edge->v0;

  // The lists are the builder's, reused from run to run.
  std::vector<strip_face_c*>& forward = forwardFaces_;
  forward.assign(1, start);
  _run.take(start);
  for (int v : {start->v0, start->v1, start->v2}) runVertexMark_[v] = runMark_;
  std::vector<int>& list = forwardList_;
  list.assign({a, b});
  const int c = nextStripIndex(list, *start);
  list.push_back(c);
  walk(_run, list, forward, false);

  std::vector<strip_face_c*>& backward = backwardFaces_;
  backward.clear();
  std::vector<int>& back = backwardList_;
  back.assign({c, b, a});
  walk(_run, back, backward, true);

  _run.faces.reserve(backward.size() + forward.size());
  _run.faces.assign(backward.rbegin(), backward.rend());
  _run.faces.insert(_run.faces.end(), forward.begin(), forward.end());
}

bool strip_builder_c::findContinuation(const strip_run_c& _run, strip_seed_c& _seed) const {
  const strip_edge_c* start = _run.seed.edge;
  const int v = _run.seed.towardV1 ? start->v1 : start->v0;
  for (strip_edge_c* e = heads_[v]; e; e = e->nextOf(v)) {
    strip_face_c* f0 = e->face0;
    strip_face_c* f1 = e->face1;
    strip_face_c* seed = nullptr;
    if (f0 && !_run.holds(f0) && f1 && !_run.taken(f1))
      seed = f1;
    else if (f1 && !_run.holds(f1) && f0 && !_run.taken(f0))
      seed = f0;
    if (!seed) continue;
    bool touchesRun = false;
    for (auto [a, b] : {std::pair<int, int>{seed->v0, seed->v1}, {seed->v1, seed->v2}, {seed->v2, seed->v0}}) {
      const strip_edge_c* se = edgeOf(seed, a, b);
      if (se && ((se->face0 && _run.holds(se->face0)) || (se->face1 && _run.holds(se->face1)))) touchesRun = true;
    }
    _seed = {seed, e, touchesRun ? e->v0 == v : e->v1 == v};
    return true;
  }
  return false;
}

void strip_builder_c::findAllStrips() {
  for (bool last = false; !last;) {
    // The trials of a round are independent of each other (each marks faces with its own id), so
    // each is judged as soon as it is grown and only the best so far is kept: the first, then any
    // with a longer mean strip.
    std::vector<strip_run_c*> best;
    float bestLength = 0.0f;
    std::vector<strip_face_c*> tried;
    for (int sample = 0; sample < samplesPerRound; ++sample) {
      strip_face_c* face = pickSeedFace();
      if (!face) {
        last = true;
        break;
      }
      if (std::find(tried.begin(), tried.end(), face) != tried.end()) continue;
      tried.push_back(face);
      for (auto [a, b] : {std::pair<int, int>{face->v0, face->v1}, {face->v1, face->v2}, {face->v2, face->v0}}) {
        strip_edge_c* edge = edgeOf(face, a, b);
        for (bool toward : {true, false}) {
          std::vector<strip_run_c*> trial;
          strip_run_c* run = newRun({face, edge, toward}, nextTrialId_++);
          growStrip(*run);
          trial.push_back(run);
          strip_seed_c seed;
          while (findContinuation(*trial.back(), seed)) {
            strip_run_c* more = newRun(seed, run->trialId);
            growStrip(*more);
            trial.push_back(more);
          }
          float sum = 0.0f;
          for (const strip_run_c* r : trial) sum += static_cast<float>(r->realFaces());
          const float mean = sum / static_cast<float>(trial.size());
          std::vector<strip_run_c*>& dropped = best.empty() || mean > bestLength ? best : trial;
          if (&dropped == &best) {
            bestLength = mean;
            growing_ = 1 - growing_;  // the new best's fakes stay where they are
          }
          for (strip_run_c* r : dropped) std::vector<strip_face_c*>().swap(r->faces);
          trialFakes_[growing_].reset();
          if (&dropped == &best) best.swap(trial);
        }
      }
    }
    if (best.empty()) break;

    for (strip_run_c* r : best) {
      for (strip_face_c*& f : r->faces)
        if (f->fake) f = faceStore_.make(*f);
      r->commit();
    }
    committed_.insert(committed_.end(), best.begin(), best.end());
    trialFakes_[0].reset();
    trialFakes_[1].reset();
  }
}

void strip_builder_c::cut(strip_run_c& _run, std::vector<strip_run_c*>& _pieces) {
  const int t = cacheSize_;
  const int total = _run.realFaces();
  if (total <= t) {
    _pieces.push_back(&_run);
    return;
  }
  // Cuts after so many real faces; a remainder of 1 to 3 faces stays with the last full piece.
  const int full = total / t, rest = total % t;
  std::vector<int> cuts;
  for (int k = 1; k <= full; ++k) {
    if (k * t >= total || (k == full && rest >= 1 && rest <= 3)) continue;
    cuts.push_back(k * t);
  }

  size_t nextCut = 0;
  int real = 0;
  strip_run_c* piece = newRun(_run.seed, -1);
  for (strip_face_c* f : _run.faces) {
    const bool atCut = nextCut < cuts.size() && real == cuts[nextCut];
    if (f->degenerate()) {
      // Left out where it would begin or end a piece.
      if (piece->faces.empty() || atCut) continue;
      piece->faces.push_back(f);
      ++piece->degenerateCount;
      continue;
    }
    if (atCut) {
      _pieces.push_back(piece);
      piece = newRun(_run.seed, -1);
      ++nextCut;
    }
    piece->faces.push_back(f);
    ++real;
  }
  _pieces.push_back(piece);
}

int strip_builder_c::neighbourCount(const strip_face_c& _f) const {
  int count = 0;
  for (auto [a, b] : {std::pair<int, int>{_f.v0, _f.v1}, {_f.v1, _f.v2}, {_f.v2, _f.v0}}) {
    const strip_edge_c* e = edgeOf(&_f, a, b);
    if (e && ((e->face0 && e->face0 != &_f) || (e->face1 && e->face1 != &_f))) ++count;
  }
  return count;
}

// The cache hits of every piece (its face corners whose vertex is in the cache), kept up to date
// as vertices enter and leave the cache, so choosing the next piece does not rescan every piece.
// The pieces not yet chosen are kept ordered by hits per face, one order per winding of their
// first triangle, so the choice is a look at the ends of the orders.
class cache_hits_c {
public:
  static constexpr size_t hubPieces = 256;

  cache_hits_c(const std::vector<strip_run_c*>& _pieces, const std::vector<bool>& _winding, int _cacheSize)
      : pieces_(_pieces), winding_(_winding), cache_(_cacheSize), hits_(_pieces.size(), 0), key_(_pieces.size(), 0.0f),
        chosen_(_pieces.size(), false), dirty_(_pieces.size(), false) {
    for (size_t p = 0; p < _pieces.size(); ++p) {
      for (const strip_face_c* f : _pieces[p]->faces)
        for (int v : {f->v0, f->v1, f->v2}) {
          std::vector<std::pair<size_t, int>>& uses = uses_[v];
          if (uses.empty() || uses.back().first != p) uses.emplace_back(p, 0);
          ++uses.back().second;
        }
      order_[winding_[p]].insert({key_[p], p});
    }
    // A point shared by more pieces than hubPieces (the apex of a large fan) is left out of the
    // counts. Counted, each of its moves through the cache would recount and re-sort every one of
    // those pieces, and it moves in and out about twice for every piece chosen: a cost that grows
    // with the square of the hub's pieces (a 65,000-triangle fan, 3,600 pieces, would re-sort some
    // 26 million times). It is in most of those pieces alike, so their order hardly changes, and
    // meshes without such points (none in more than 256 faces) keep the order of every count.
    for (auto it = uses_.begin(); it != uses_.end();) it = it->second.size() > hubPieces ? uses_.erase(it) : std::next(it);
  }
  void add(const strip_run_c& _run) {
    for (const strip_face_c* f : _run.faces)
      for (int v : {f->v0, f->v1, f->v2}) {
        if (cache_.contains(v)) continue;
        const int out = cache_.add(v);
        if (out >= 0) count(out, -1);
        count(v, 1);
      }
    for (size_t p : changed_) {
      dirty_[p] = false;
      if (chosen_[p]) continue;
      const float key = perFace(p);
      if (key == key_[p]) continue;
      order_[winding_[p]].erase({key_[p], p});
      key_[p] = key;
      order_[winding_[p]].insert({key, p});
    }
    changed_.clear();
  }
  void choose(size_t _piece) {
    chosen_[_piece] = true;
    order_[winding_[_piece]].erase({key_[_piece], _piece});
  }
  // The piece not yet chosen with the most hits per face: on equal hits the last one whose first
  // triangle's winding is _clockwise, else the first one. -1 when every piece is chosen.
  long next(bool _clockwise) const {
    float most = -1.0f;
    for (const auto& order : order_)
      if (!order.empty()) most = std::max(most, order.rbegin()->first);
    if (most < 0.0f) return -1;
    const auto& same = order_[_clockwise];
    if (!same.empty() && same.rbegin()->first == most) return long(same.rbegin()->second);
    size_t first = pieces_.size();
    for (const auto& order : order_) {
      const auto it = order.lower_bound({most, 0});
      if (it != order.end() && it->first == most) first = std::min(first, it->second);
    }
    return long(first);
  }

private:
  // The hits of a piece over its face count.
  float perFace(size_t _piece) const {
    return static_cast<float>(hits_[_piece]) / static_cast<float>(pieces_[_piece]->faces.size());
  }
  void count(int _v, int _sign) {
    const auto it = uses_.find(_v);
    if (it == uses_.end()) return;
    for (const std::pair<size_t, int>& u : it->second) {
      hits_[u.first] += _sign * u.second;
      if (!dirty_[u.first]) {
        dirty_[u.first] = true;
        changed_.push_back(u.first);
      }
    }
  }

  const std::vector<strip_run_c*>& pieces_;
  const std::vector<bool>& winding_;
  vertex_cache_c cache_;
  std::vector<int> hits_;
  std::vector<float> key_;  // the hits per face each piece is ordered by
  std::vector<bool> chosen_;
  std::vector<bool> dirty_;  // in changed_
  std::vector<size_t> changed_;
  std::set<std::pair<float, size_t>> order_[2];  // by winding of the first triangle
  std::unordered_map<int, std::vector<std::pair<size_t, int>>> uses_;  // pieces and corners per vertex
};

void strip_builder_c::firstTriangle(const strip_run_c& _run, int& _v0, int& _v1, int& _v2) const {
  const strip_face_c& f = *_run.faces[0];
  int v[3] = {f.v0, f.v1, f.v2};
  if (_run.faces.size() > 1) {
    const strip_face_c& second = *_run.faces[1];
    for (int i = 0; i < 3; ++i) {
      if (!second.has(v[i])) {
        std::swap(v[0], v[i]);
        break;
      }
    }
    if (_run.faces.size() > 2) {
      const strip_face_c& third = *_run.faces[2];
      // The newest vertex must lead on to the third face. Whether v0 is in the third face does not
      // matter: where it is (four faces closing a tetrahedron) the order would be wrong otherwise.
      if (second.degenerate() && v[1] == second.v1)
        std::swap(v[1], v[2]);
      else if (third.has(v[1]) && !third.has(v[2]))
        std::swap(v[1], v[2]);
    }
  }
  _v0 = v[0];
  _v1 = v[1];
  _v2 = v[2];
}

std::vector<strip_run_c*> strip_builder_c::splitAndOrderStrips(const std::vector<strip_run_c*>& _runs) {
  std::vector<strip_run_c*> pieces;
  for (strip_run_c* r : _runs) cut(*r, pieces);
  std::vector<strip_run_c*> order;
  if (pieces.empty()) return order;

  size_t first = 0;
  float lowest = 10000.0f;
  for (size_t i = 0; i < pieces.size(); ++i) {
    int sum = 0;
    for (const strip_face_c* f : pieces[i]->faces) sum += neighbourCount(*f);
    const float mean = static_cast<float>(sum) / static_cast<float>(pieces[i]->faces.size());
    if (mean < lowest) {
      first = i;
      lowest = mean;
    }
  }
  // The winding of each piece's first triangle, which breaks ties between equal hits.
  std::vector<bool> winding(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    int v0, v1, v2;
    firstTriangle(*pieces[i], v0, v1, v2);
    winding[i] = windingOf(v0, v1, *pieces[i]->faces[0]);
  }
  cache_hits_c cache(pieces, winding, cacheSize_);
  strip_run_c* run = pieces[first];
  order.push_back(run);
  run->visited = true;
  cache.choose(first);
  cache.add(*run);
  bool clockwise = run->faces.size() % 2 == 0;

  for (long next = cache.next(clockwise); next >= 0; next = cache.next(clockwise)) {
    strip_run_c* chosen = pieces[size_t(next)];
    order.push_back(chosen);
    chosen->visited = true;
    cache.choose(size_t(next));
    cache.add(*chosen);
    if (chosen->faces.size() % 2 == 1) clockwise = !clockwise;
  }
  return order;
}

std::vector<uint16_t> strip_builder_c::stitchStrips(const std::vector<strip_run_c*>& _runs) const {
  std::vector<uint16_t> out;
  for (size_t r = 0; r < _runs.size(); ++r) {
    const strip_run_c& run = *_runs[r];
    int last[3];
    firstTriangle(run, last[0], last[1], last[2]);
    const bool clockwise = windingOf(last[0], last[1], *run.faces[0]);
    if (r == 0) {
      if (!clockwise) out.push_back(uint16_t(last[0]));
    } else {
      out.push_back(uint16_t(last[0]));
      if ((out.size() % 2 == 0) != clockwise) out.push_back(uint16_t(last[0]));
    }
    for (int v : last) out.push_back(uint16_t(v));
    for (size_t i = 1; i < run.faces.size(); ++i) {
      const strip_face_c& f = *run.faces[i];
      int fresh = -1;
      for (int v : {f.v0, f.v1, f.v2}) {
        if (v != last[0] && v != last[1] && v != last[2]) {
          fresh = v;
          break;
        }
      }
      if (fresh >= 0) {
        out.push_back(uint16_t(fresh));
        last[0] = last[1];
        last[1] = last[2];
        last[2] = fresh;
      } else {
        out.push_back(uint16_t(f.v2));
        last[0] = f.v0;
        last[1] = f.v1;
        last[2] = f.v2;
      }
    }
    if (r + 1 < _runs.size()) out.push_back(uint16_t(last[2]));
  }
  return out;
}

std::vector<uint16_t> strip_builder_c::build() {
  buildAdjacency();
  findAllStrips();
  return stitchStrips(splitAndOrderStrips(committed_));
}

}  // namespace

void setStripCacheSize(unsigned _size) { cacheSize = _size; }

unsigned getStripCacheSize() { return cacheSize; }

bool generate_strips(const uint32_t* _indices, uint32_t _count, std::unique_ptr<primitive_group_c[]>& _groups,
                     uint16_t& _groupCount, bool _check) {
  const int effective = cacheSize > 7 ? static_cast<int>(cacheSize) - 6 : 1;
  strip_builder_c builder(_indices, _indices ? _count : 0, effective);
  const std::vector<uint16_t> strip = builder.build();

  _groups.reset(new primitive_group_c[1]);
  _groupCount = 1;
  primitive_group_c& group = _groups[0];
  group.type = primitive_group_c::triangle_strip;
  group.numIndices = static_cast<uint32_t>(strip.size());
  group.indices.reset(new uint16_t[strip.size()]);
  std::copy(strip.begin(), strip.end(), group.indices.get());
  return true;
}
