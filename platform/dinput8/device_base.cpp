/*
 * Implements the behaviour that input devices share, leaving the reading of values to derived
 * classes through virtual hooks. A caller sets a data format, acquires the device, then alternates
 * poll and getDeviceState. The format is resolved once into slots that tie a state offset to an
 * object, and state reads and range queries both walk those slots. Polling refreshes the values
 * and notices lost input, while a state read only copies out what the hooks answer.
 */
#include "platform/dinput8/device_base.h"

#include <cstring>

#include "platform/dinput8/ff_effect_file.h"

di_effect_c::~di_effect_c() = default;
di_device_c::~di_device_c() = default;
di_input_c::~di_input_c() = default;

di_device_base_c::di_device_base_c(const di_device_instance_s& _info, std::vector<di_object_instance_s> _objects)
    : info_(_info), objects_(std::move(_objects)) {}

di_device_base_c::~di_device_base_c() = default;

di_result_t di_device_base_c::enumObjects(const std::function<bool(const di_object_instance_s&)>& _callback,
                                          uint32_t _types) {
  if (!_callback) return di_err_invalid_param;
  for (const di_object_instance_s& o : objects_) {
    // di_obj_all is 0 and would match nothing as a mask, so it is tested apart. Otherwise one
    // shared bit is enough: di_obj_axis (0x3) takes both relative (0x1) and absolute (0x2) axes.
    if (_types != di_obj_all && !(o.type & _types)) continue;
    if (!_callback(o)) break;
  }
  return di_ok;
}

di_result_t di_device_base_c::getDeviceInfo(di_device_instance_s& _info) {
  if (_info.size != di_device_instance_s::recordSize) return di_err_invalid_param;
  _info = info_;
  return di_ok;
}

di_result_t di_device_base_c::setCooperativeLevel(void* _window, uint32_t _flags) {
  // Exactly one flag of each pair must be set. Exclusive with foreground (0x5) passes; 0x7 names
  // both sides of the first pair and is rejected, leaving the stored window and flags as they
  // were.
  bool exclusive = _flags & di_scl_exclusive, nonexclusive = _flags & di_scl_nonexclusive;
  bool foreground = _flags & di_scl_foreground, background = _flags & di_scl_background;
  if (exclusive == nonexclusive || foreground == background) return di_err_invalid_param;
  window_ = _window;
  cooperative_ = _flags;
  return di_ok;
}

// Compares the whole type, instance number included, so it finds one particular object and not
// just one of that kind. The pointer leads into objects_ and is kept in slots_, so objects_ must
// not be resized or reordered once a format is set.
const di_object_instance_s* di_device_base_c::findByType(uint32_t _type) const {
  for (const di_object_instance_s& o : objects_)
    if (o.type == _type) return &o;
  return nullptr;
}

di_result_t di_device_base_c::setDataFormat(const di_data_format_s& _format) {
  if (acquired_) return di_err_generic;
  everAcquired_ = false;
  if (_format.size != 24 || _format.objectSize != 16) return di_err_invalid_param;
  if (_format.objectCount && !_format.objects) return di_err_invalid_param;
  // The slots are collected locally and moved in only after every object has passed, so a rejected
  // format leaves the previous layout usable.
  std::vector<slot_s> slots;
  for (uint32_t i = 0; i < _format.objectCount; ++i) {
    const di_object_format_s& f = _format.objects[i];
    const di_object_instance_s* o = findByType(f.type);
    // Direction indicators (0x10) have neither axis nor button bits, so a format that names one is
    // refused.
    if (!o || !(o->type & (di_obj_axis | di_obj_button))) return di_err_invalid_param;
    uint32_t width = (o->type & di_obj_axis) ? 4 : 1;
    // Subtracting after the first test avoids the wraparound that offset + width could have. With
    // dataSize 20, an axis at offset 16 just fits, while at 17 only 3 bytes remain and it is
    // refused.
    if (f.offset > _format.dataSize || _format.dataSize - f.offset < width) return di_err_invalid_param;
    slots.push_back({f.offset, o});
  }
  slots_ = std::move(slots);
  dataSize_ = _format.dataSize;
  formatSet_ = true;
  return di_ok;
}

di_result_t di_device_base_c::acquire() {
  if (!formatSet_) return di_err_invalid_param;
  if (acquired_) return di_noeffect;
  // The hook learns whether this is a repeat acquisition, and its failure code is passed on with
  // the state unchanged.
  di_result_t r = canAcquire(everAcquired_);
  if (r != di_ok) return r;
  acquired_ = everAcquired_ = true;
  refresh();
  return di_ok;
}

di_result_t di_device_base_c::unacquire() {
  if (!acquired_) return di_noeffect;
  // everAcquired_ stays set, which is why a later poll answers di_err_input_lost and not
  // di_err_not_acquired.
  acquired_ = false;
  return di_ok;
}

di_result_t di_device_base_c::poll() {
  if (!acquired_) return everAcquired_ ? di_err_input_lost : di_err_not_acquired;
  if (isLost()) {
    acquired_ = false;
    return di_err_input_lost;
  }
  refresh();
  return di_noeffect;
}

di_result_t di_device_base_c::getDeviceState(uint32_t _size, void* _data) {
  if (!acquired_) return di_err_not_acquired;
  if (!_data || _size != dataSize_) return di_err_invalid_param;
  uint8_t* state = static_cast<uint8_t*>(_data);
  // Bytes that no slot covers read as zero.
  std::memset(state, 0, _size);
  for (const slot_s& s : slots_) {
    if (s.object->type & di_obj_axis) {
      int32_t v = readAxis(*s.object);
      // Copied bytewise because the caller's offset need not be aligned for an int32_t.
      std::memcpy(state + s.offset, &v, 4);
    } else {
      state[s.offset] = readButton(*s.object) ? 0x80 : 0;
    }
  }
  // Runs after the whole loop, so a relative axis placed in two slots gives both the same count
  // before counting restarts.
  stateRead();
  return di_ok;
}

bool di_device_base_c::getRange(const di_object_instance_s&, int32_t&, int32_t&) const { return false; }

di_result_t di_device_base_c::getProperty(uint32_t _property, di_prop_header_s& _header) {
  if (_property != di_prop_range) return di_err_unsupported;
  // The caller passes only the header, so its sizes must announce a full di_prop_range_s before
  // the cast below may write min and max behind it.
  if (_header.size != sizeof(di_prop_range_s) || _header.headerSize != sizeof(di_prop_header_s))
    return di_err_invalid_param;
  if (_header.how != di_ph_byoffset || !formatSet_) return di_err_invalid_param;
  for (const slot_s& s : slots_) {
    // The header's object is an offset in the caller's data format, not the object's native
    // offset.
    if (s.offset != _header.object) continue;
    di_prop_range_s& range = reinterpret_cast<di_prop_range_s&>(_header);
    return getRange(*s.object, range.min, range.max) ? di_ok : di_err_unsupported;
  }
  return di_err_not_found;
}

di_result_t di_device_base_c::enumEffectsInFile(const char* _path,
                                                const std::function<bool(const di_file_effect_s&)>& _callback,
                                                uint32_t) {
  if (!_path || !_callback) return di_err_invalid_param;
  std::vector<di_file_effect_s> effects;
  std::string error;
  // The file is parsed completely before the first callback, so a damaged file delivers no effects
  // at all.
  ff_file_result_e r = readEffectFile(_path, effects, error);
  if (r == ff_file_missing) return di_err_not_found;
  if (r == ff_file_bad) return di_err_bad_file;
  for (const di_file_effect_s& e : effects)
    if (!_callback(e)) break;
  return di_ok;
}

di_result_t di_device_base_c::createEffect(const di_file_effect_s&, std::unique_ptr<di_effect_c>&) {
  return di_err_unsupported;
}
