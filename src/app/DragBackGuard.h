#pragma once
// A screen that may hold changes the user has not saved (the profile editor)
// implements this so that a drag back does not throw them away: while it is
// the page in front and isChangeMessage() answers true, a drag does not
// begin and isCharge() asks the user what to do with the changes instead.
class DragBackGuard {
 public:
  virtual ~DragBackGuard() = default;
  // True while the screen holds changes that are not saved.
  virtual bool isChangeMessage() const = 0;
  // Asks the user about those changes (the screen's own question).
  virtual void isCharge() = 0;
};
