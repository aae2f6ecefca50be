#pragma once
namespace platform {
// While one lives, pumpMessages only paints, inside a long command too: for a notice written from the middle of
// a reader's walk, which goes on without looking again whether its library is still the one it began on.
// Header-only, so that the store can hold one without linking the pump (a driver without windows brings its
// own).
class PaintOnly
{
public:
    PaintOnly() { ++depth(); }
    ~PaintOnly() { --depth(); }
    PaintOnly(const PaintOnly &) = delete;
    PaintOnly &operator=(const PaintOnly &) = delete;

    static bool active() { return depth() > 0; }

private:
    static int &depth()
    {
        static int d = 0;
        return d;
    }
};
} // namespace platform
