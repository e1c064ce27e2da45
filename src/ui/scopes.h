// Scoped guards for the run-time switches a command changes for its run: each
// puts the switch back on every way out, an error included.
#pragma once

#include "xbase/runtime.h"
#include "xbase/screen/screen.h"

namespace tl {

// The cursor hidden for a command's run, shown again afterwards.
class CursorOff {
 public:
  explicit CursorOff(xbase::Runtime& rt) : rt_(rt) {
    rt_.screen->setCursor(xbase::CursorShape::None);
  }
  ~CursorOff() { rt_.screen->setCursor(xbase::CursorShape::Normal); }
  CursorOff(const CursorOff&) = delete;
  CursorOff& operator=(const CursorOff&) = delete;

 private:
  xbase::Runtime& rt_;
};

// SET DELETED ON for a command's run (deleted records are skipped), then as
// it was.
class DeletedHidden {
 public:
  explicit DeletedHidden(xbase::Runtime& rt) : rt_(rt), was_(rt.sets.deleted) {
    rt_.sets.deleted = true;
  }
  ~DeletedHidden() { rt_.sets.deleted = was_; }
  DeletedHidden(const DeletedHidden&) = delete;
  DeletedHidden& operator=(const DeletedHidden&) = delete;

 private:
  xbase::Runtime& rt_;
  bool was_;
};

}  // namespace tl
