#pragma once
// The level's manoeuvres: read from the level data ("maneuvres" and "ai_categories"), chosen by id,
// by name or as the cheapest predicted one for an AI plane. One library per running level.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/ai/maneuvre.h"
#include "game/ai/waypoint.h"

class game_object_c;
class script_c;

// A prediction: where the manoeuvre leaves the plane, the manoeuvre and its cost.
class maneuvre_candidate_c : public waypoint_c {
public:
  maneuvre_c* maneuvre = nullptr;
  float cost = 0.0f;
};

class maneuvres_library_c {
public:
  static constexpr const char* MANEUVRES_GLOBAL = "maneuvres";
  static constexpr const char* CATEGORIES_GLOBAL = "ai_categories";
  // The cost of a candidate that was not predicted.
  static constexpr float UNPREDICTED_COST = 1000000.0f;
  // What a level's library keeps: at most MAX_MANEUVRES manoeuvre records made in the level (the
  // records live as long as the library, since a script may hold them) and MAX_CATEGORIES
  // categories, a name of either at most MAX_NAME bytes. The shipped table holds 8 manoeuvres.
  static constexpr size_t MAX_MANEUVRES = 1024;
  static constexpr size_t MAX_CATEGORIES = 256;
  static constexpr size_t MAX_NAME = 256;
  static constexpr const char* TOO_MANY_MANEUVRES =
      "the manoeuvre library already made %zu manoeuvres in this level, the most it keeps; no manoeuvre is added";
  static constexpr const char* TOO_MANY_CATEGORIES =
      "the manoeuvre library already holds %zu AI categories, the most it keeps; \"%s\" is not added";
  static constexpr const char* NAME_TOO_LONG =
      "a name of %zu bytes is longer than the %zu a manoeuvre's or an AI category's name may have; it is not taken";

  maneuvres_library_c() = default;
  maneuvres_library_c(const maneuvres_library_c&) = delete;
  maneuvres_library_c& operator=(const maneuvres_library_c&) = delete;

  // Clears, then appends one manoeuvre per element of "maneuvres" and one category per element
  // of "ai_categories", in array order.
  void load(script_c& _script);
  // Empties the list of manoeuvres and the categories. The records themselves, listed or taken out
  // by removeManeuvre, live on until the library is destroyed: a script may still hold them.
  void clear();
  int size() const { return int(maneuvres_.size()); }
  // Appends a default manoeuvre and returns it; null past MAX_MANEUVRES.
  maneuvre_c* addManeuvre();
  // Takes the first entry holding _maneuvre out of the list; false when there is none. The record
  // stays alive, owned by the library, until the library is destroyed.
  bool removeManeuvre(maneuvre_c* _maneuvre);
  size_t getMadeCount() const { return owned_.size(); }
  size_t getCategoryCount() const { return categories_.size(); }
  // False, adding nothing, past MAX_CATEGORIES or for a name longer than MAX_NAME.
  bool addAICategory(int _bits, const char* _name);
  // The bits of the first category named as the object's detailed category (any letter case);
  // 0 when none matches or without an object.
  int getAICategory(const game_object_c* _object) const;
  // The last manoeuvre of the id (each match gets the reference); with an object, null unless
  // their categories share a bit.
  maneuvre_c* getManeuvre(int _id, const game_object_c* _object);
  // The first manoeuvre of the name (any letter case); with an object it gets the reference and is
  // returned only when their categories share a bit.
  maneuvre_c* getManeuvreByName(const char* _name, const game_object_c* _object);
  void setReference(const vec3_c& _direction) { reference_ = _direction; }
  const vec3_c& getReference() const { return reference_; }
  // Predicts every manoeuvre the plane may fly now and fills _result with the cheapest (the
  // earliest of equal costs); false when the plane has no AI category or none could be predicted.
  bool chooseBest(const game_object_c* _plane, const maneuvre_tracker_c& _tracker, const vec3_c& _targetPosition,
                  const vec3_c& _targetDirection, maneuvre_candidate_c& _result);
  // The cost of a prediction against a target.
  float cost(const waypoint_c& _prediction, const vec3_c& _targetPosition, const vec3_c& _targetDirection) const;

  float getLinearWeight() const { return linearWeight_; }
  void setLinearWeight(float _w) { linearWeight_ = _w; }
  float getAngularWeight() const { return angularWeight_; }
  void setAngularWeight(float _w) { angularWeight_ = _w; }
  float getTimeWeight() const { return timeWeight_; }
  void setTimeWeight(float _w) { timeWeight_ = _w; }
  float getThreshold() const { return threshold_; }
  void setThreshold(float _t) { threshold_ = _t; }
  maneuvre_c* getAt(int _index) const { return maneuvres_[size_t(_index)]; }

private:
  std::vector<std::pair<int, std::string>> categories_;
  float linearWeight_ = 1.0f;
  float angularWeight_ = 1.0f;
  float timeWeight_ = 1.0f;
  float threshold_ = 1.0f;
  vec3_c reference_{0, 0, 0};
  // The list in order, and every record the library made (listed or taken out).
  std::vector<maneuvre_c*> maneuvres_;
  std::vector<std::unique_ptr<maneuvre_c>> owned_;
};
