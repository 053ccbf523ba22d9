#pragma once
// System sounds and vibration. Nothing is heard on this machine: each sound
// is recorded (SoundRecorder) and handed to a hook, where the desktop window
// shows a visible cue.
//
// Main thread only.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::device {

// The system sound id that vibrates instead of playing a sound.
inline constexpr int kSystemSoundVibrate = 4095;

enum class SoundKind { SystemSound, NamedSound, Vibration };

struct SoundEvent {
  SoundKind kind = SoundKind::SystemSound;
  std::string name;  // the system sound's id as decimal text, or the sound's name; empty for a vibration
  double time = 0;   // on the process clock
};

// Plays a system sound by id; kSystemSoundVibrate vibrates.
void playSystemSound(int soundId);
// Plays a sound of the application by name.
void playSound(std::string_view name);
void vibrate();

class SoundRecorder {
 public:
  static const std::vector<SoundEvent>& events();
  using Hook = std::function<void(const SoundEvent&)>;
  static void setHook(Hook hook);
  // Forgets the events and the hook.
  static void reset();
};

}  // namespace platform::device
