/*
 * Binds the play's grid and sound seams to the engine: each method forwards to one call of the
 * engine's draw or of sound/cues.h, and the draws use the calling thread's random source.
 */
#include "play/platform.h"

#include "engine/random.h"
#include "engine/symbols.h"
#include "sound/cues.h"

namespace slot {

Outcome EngineGridSource::draw_outcome(const ReelPools& pools, bool is_bonus, Combo combo) {
    return generate_grid_outcome(pools, is_bonus, combo, thread_rng());
}

Symbol EngineGridSource::draw_regular_symbol() { return thread_rng().choice(REGULAR_SYMBOLS); }

void SystemSoundCues::bell_1() { snd_bell_1(); }
void SystemSoundCues::bell_2() { snd_bell_2(); }
void SystemSoundCues::bell_trigger() { snd_bell_trigger(); }
void SystemSoundCues::start_spin_tune(bool is_bonus) { slot::start_spin_tune(is_bonus); }
void SystemSoundCues::stop_spin_tune() { slot::stop_spin_tune(); }
void SystemSoundCues::win_tally(int tier, double duration_ms) { play_win_tally_sound_for_duration(tier, duration_ms); }
void SystemSoundCues::bonus_20x_jingle() { play_bonus_20x_jingle(); }
// Sets the shared stop event instead of calling a function.
void SystemSoundCues::stop_audio() { AUDIO_STOP_EVENT.set(); }
void SystemSoundCues::set_level(int level) { set_sound_level(level); }

}  // namespace slot
