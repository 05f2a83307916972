#pragma once
// The game's file systems: the working folder, the packs "data2" and "data" over it, and their
// union when "data" opened. Built in that order at start-up, deleted in the reverse order.

#include <memory>

class vfs_c;
class win32_fs_c;
class dpk_fs_c;
class multi_fs_c;

class startup_file_systems_c {
public:
  static constexpr const char* DATA2_PACK = "data2";
  static constexpr const char* DATA_PACK = "data";
  // Written to the error stream for a pack that is there but cannot be used: its name, and what
  // is wrong with it.
  static constexpr const char* DAMAGED_PACK_LINE = "pack \"%s\" is damaged and is not used: %s";

  // The folder file system becomes current; each pack that opens becomes current in turn; the
  // union (data2, data, folder; or data, folder) becomes current when "data" opened. A pack
  // that is missing or damaged is simply absent.
  startup_file_systems_c();
  // Deletes the union, "data", "data2" and the folder file system, in that order.
  ~startup_file_systems_c();
  startup_file_systems_c(const startup_file_systems_c&) = delete;
  startup_file_systems_c& operator=(const startup_file_systems_c&) = delete;

  vfs_c* getFolder() const;
  vfs_c* getData2() const;
  vfs_c* getData() const;
  vfs_c* getUnion() const;

private:
  std::unique_ptr<win32_fs_c> folder_;
  std::unique_ptr<dpk_fs_c> data2_;
  std::unique_ptr<dpk_fs_c> data_;
  std::unique_ptr<multi_fs_c> union_;
};
