/*
 * Builds two tables of weapon types from the level script. Each global array holds names of
 * further global tables; one table gives one entry, filed under its type id. A launched weapon
 * also has its projectile's script run in a separate state, and values from there complete the
 * entry before it is judged usable. Lookups then return plain pointers into the tables.
 */
#include "game/objects/weapons/weapon_library.h"

#include <string>

#include "foundation/script/script.h"

namespace {

// Keeps _entry under _id unless the id already holds one (the first definition wins).
template <class T>
void store(std::vector<std::unique_ptr<T>>& _table, int _id, std::unique_ptr<T> _entry)
{
  // Ids start at 1 and sit at index id - 1, so _id must be at least 1 here; the readers check
  // that. Storing id 5 in an empty table makes five places, the first four null. Growing moves the
  // owning pointers but not the entries, so pointers already handed out stay valid.
  if (size_t(_id) > _table.size()) _table.resize(size_t(_id));
  if (!_table[size_t(_id) - 1]) _table[size_t(_id) - 1] = std::move(_entry);
}

template <class T>
const T* lookUp(const std::vector<std::unique_ptr<T>>& _table, int _id)
{
  if (_id < 1 || size_t(_id) > _table.size()) return nullptr;
  return _table[size_t(_id) - 1].get();
}

// The names of the global array _global, up to the first element that is not a string.
std::vector<std::string> tableNames(script_c& _script, const char* _global)
{
  std::vector<std::string> names;
  for (int i = 0;; ++i) {
    const char* name = _script.getArrayString(_global, i, nullptr);
    if (!name) break;
    // The name is copied, so later reads from the script cannot pull it away while the tables are
    // being walked.
    names.emplace_back(name);
  }
  return names;
}

}  // namespace

const char* weapon_library_c::ammoKey(int _difficulty)
{
  switch (_difficulty) {
  case 0: return "ammo_easy";
  case 1: return "ammo_medium";
  case 2: return "ammo_hard";
  default: return "ammo";
  }
}

void weapon_library_c::readScript(script_c& _script, int _difficulty)
{
  readMachineGuns(_script);
  readWeapons(_script, _difficulty);
}

void weapon_library_c::readMachineGuns(script_c& _script)
{
  for (const std::string& name : tableNames(_script, MACHINE_GUNS_GLOBAL)) {
    const char* table = name.c_str();
    const int type = _script.getTableInt(table, "type", 0);
    // Checked before store, which turns the id into an index and a table size.
    if (type < 1 || type > MAX_TYPE) continue;
    auto gun = std::make_unique<machine_gun_def_c>();
    gun->type = type;
    gun->bullet = _script.getTableInt(table, "bullet", 0);
    gun->period = _script.getTableFloat(table, "period", 0.0f);
    store(machineGuns_, type, std::move(gun));
  }
}

void weapon_library_c::readWeapons(script_c& _script, int _difficulty)
{
  const char* ammo = ammoKey(_difficulty);
  for (const std::string& name : tableNames(_script, WEAPONS_GLOBAL)) {
    const char* table = name.c_str();
    const int type = _script.getTableInt(table, "type", 0);
    if (type < 1 || type > MAX_TYPE) continue;

    auto def = std::make_unique<weapon_def_c>();
    def->type = type;
    def->kind = _script.getTableInt(table, "kind", 0);
    def->missile = _script.getTableString(table, "missile", "");
    def->load_time = _script.getTableFloat(table, "load_time", 0.0f);
    def->ammo = _script.getTableInt(table, ammo, 0);
    def->start_vel_y = _script.getTableFloat(table, "start_vel_y", 0.0f);
    def->look_at_target = _script.getTableBool(table, "look_at_target", false);
    def->pre_missile = _script.getTableString(table, "pre_missile", "");
    def->slot_name = _script.getTableString(table, "slot_name", "");
    def->flak = _script.getTableBool(table, "flak", false);
    const char* sfx = _script.getTableString(table, "sfx", nullptr);
    if (sfx) {
      // Copied before the nested read, which uses the same script again.
      const std::string sfxTable = sfx;
      def->sfx.name = sfxTable;
      def->sfx.read(_script, sfxTable.c_str());
    }

    // The projectile's script runs for every element with a valid id, even one dropped below.
    if (!def->missile.empty()) readProjectile(def->missile.c_str(), *def);

    // The test of load_time is negated so that NaN is dropped as well. A dropped element does not
    // claim its id, so a later element with the same type can still fill it.
    if (def->kind < 1 || def->kind > MAX_KIND || def->missile.empty() || !(def->load_time > 0.0f)) continue;
    store(weapons_, type, std::move(def));
  }
}

void weapon_library_c::readProjectile(const char* _file, weapon_def_c& _def)
{
  script_c projectile;
  projectile.load(_file);
  // The script has to run before the reads below, because its globals exist only once its body has
  // been executed.
  projectile.call(nullptr, 0);
  _def.missile_class = projectile.getString("type", "");
  _def.max_speed_init = projectile.getFloat("max_speed_init", 0.0f);
  _def.time_to_live = projectile.getFloat("time_to_live", 0.0f);
  // A life of 10 seconds at speed 200 gives a reach of 2000; a script that leaves out either value
  // gives 0.
  _def.reach = _def.time_to_live * _def.max_speed_init;
  _def.power = projectile.getFloat("power", 0.0f);
  _def.drag_coeff = projectile.getFloat("drag_coeff", 0.0f);
  _def.range = projectile.getFloat("range", 0.0f);
  _def.max_submerge_speed = projectile.getFloat("max_submerge_speed", DEFAULT_MAX_SUBMERGE_SPEED);
}

const weapon_def_c* weapon_library_c::getWeapon(int _type) const { return lookUp(weapons_, _type); }

const machine_gun_def_c* weapon_library_c::getMachineGun(int _type) const { return lookUp(machineGuns_, _type); }

// Listed in rising order of type id, with the unused ids left out.
std::vector<const weapon_def_c*> weapon_library_c::getWeapons() const
{
  std::vector<const weapon_def_c*> all;
  for (const std::unique_ptr<weapon_def_c>& def : weapons_)
    if (def) all.push_back(def.get());
  return all;
}

void weapon_library_c::clear()
{
  machineGuns_.clear();
  weapons_.clear();
}
