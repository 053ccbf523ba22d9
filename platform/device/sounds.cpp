/*
 * Records each system sound, named sound and vibration as a timestamped event in one
 * function-local store, and passes each event to an optional hook. playSystemSound sends the
 * vibrate id to vibrate() instead.
 */
#include "platform/device/sounds.h"

#include "platform/base/clock.h"

namespace platform::device {

namespace {

struct Recorder {
  std::vector<SoundEvent> events;
  SoundRecorder::Hook hook;
};

Recorder& recorder() {
  static Recorder r;
  return r;
}

void emit(SoundKind kind, std::string name) {
  auto& r = recorder();
  r.events.push_back({kind, std::move(name), platform::base::clock().now()});
  if (r.hook) {
    // The hook and the event are copied first, so a hook that resets the recorder or emits again
    // cannot pull them out from under itself.
    auto hook = r.hook;
    SoundEvent event = r.events.back();
    hook(event);
  }
}

}  // namespace

void playSystemSound(int soundId) {
  if (soundId == kSystemSoundVibrate)
    vibrate();
  else
    emit(SoundKind::SystemSound, std::to_string(soundId));
}

void playSound(std::string_view name) { emit(SoundKind::NamedSound, std::string(name)); }

void vibrate() { emit(SoundKind::Vibration, ""); }

const std::vector<SoundEvent>& SoundRecorder::events() { return recorder().events; }

void SoundRecorder::setHook(Hook hook) { recorder().hook = std::move(hook); }

void SoundRecorder::reset() {
  recorder().events.clear();
  recorder().hook = nullptr;
}

}  // namespace platform::device
