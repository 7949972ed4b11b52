// Flying the simulated aircraft inside a panel host: before every frame the
// aircraft moves on by one frame's share of time (1/18 s times the time
// acceleration) and writes its variables into the host's store; every key
// event a gauge sends reaches its autopilot as it is sent.
//
// Lifetime: a FlightLink attaches itself to the host's frame hooks when made
// and detaches when destroyed; the host and the aircraft must outlive it.
// While it is attached the aircraft owns the variables it writes (position,
// altitude, clock, rate, wind, fuel, engines, ...): values set in the store
// by anything else are overwritten at the next frame.
//
// An outside flight model (a linked simulator, see panelhost/flightgear/) can
// take the place of the aircraft's own integration: the link then asks it for
// the aircraft's state before every frame and passes it every key event; the
// variables, track, flight log and expectations work on that state as on the
// built-in one.
#pragma once

#include "panelhost/aircraft/aircraft.h"
#include "panelhost/core/panel_host.h"

#include <functional>
#include <optional>

namespace panelhost {

class OutsideFlightModel {
public:
    virtual ~OutsideFlightModel() = default;
    // Before every frame: brings the aircraft to the model's latest state
    // (Aircraft::follow). It may wait for new state up to about a frame of
    // real time, so that the frames keep the model's pace.
    virtual void update(Aircraft& aircraft) = 0;
    // After the aircraft heard a gauge's key event: hands what it now selects
    // to the model's autopilot.
    virtual void command(const Aircraft& aircraft, uint32_t id, int32_t value) = 0;
    // False once the model has stopped delivering state; flights stop then.
    virtual bool alive() const = 0;
};

class FlightLink {
public:
    FlightLink(Host& host, Aircraft& aircraft);
    ~FlightLink();
    FlightLink(const FlightLink&) = delete;
    FlightLink& operator=(const FlightLink&) = delete;

    Host& host() { return host_; }
    Aircraft& aircraft() { return aircraft_; }

    // Writes the aircraft's variables now (after a placement or a change of
    // settings, so that the next check sees them without a frame).
    void write_variables();

    // Simulated seconds each frame moves the aircraft on. By default a
    // frame is the simulator's share of real time (1/18 s) times the rate;
    // a host that runs frames on its own clock (the browser cockpit) sets the
    // time of the frames it is about to run, 0 for frames that only redraw.
    void set_frame_seconds(std::optional<double> simulated_seconds) { frame_seconds_ = simulated_seconds; }

    // Flies the aircraft by an outside model from now on (null: by its own
    // integration again). The model must outlive the link or be taken off.
    void set_outside(OutsideFlightModel* model) { outside_ = model; }
    OutsideFlightModel* outside() const { return outside_; }

    // Frames that fly `seconds` of simulated time at the current rate.
    int frames_for(double seconds) const;

    // Runs frames for `seconds` of simulated time (by the aircraft's own
    // clock when an outside model flies it).
    void fly(double seconds);

    // Runs frames until `reached` holds after a frame, for at most
    // `max_seconds` of simulated time. Returns whether it was reached; the
    // simulated seconds flown go to `flown_s`.
    bool fly_until(const std::function<bool()>& reached, double max_seconds, double* flown_s = nullptr);

private:
    Host& host_;
    Aircraft& aircraft_;
    std::optional<double> frame_seconds_;
    OutsideFlightModel* outside_ = nullptr;
};

} // namespace panelhost
