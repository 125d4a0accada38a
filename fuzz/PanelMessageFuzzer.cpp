// Messages with any code and any fields, delivered to the panel's window, its view and
// its sliders the way the window's thread delivers them, between slider moves. A band
// message (777) to the view (or to a slider, which passes it on to the view) whose "band_id" is an
// int8 from 0 to 9 stores that slider's value as the band's gain and raises the change flag; every
// other message leaves the gains and the flag alone. 'ShoW' leaves the window shown, a quit request
// closes it and gives the registry's unit back, and the gains stay within -99 to 99 throughout.
//
// Input: a sequence of operations, each an opcode byte and its fields.

#include "FuzzInput.h"
#include "FuzzSupport.h"

#include "PPView.h"
#include "PPWindow.h"
#include "Preferences.h"

#include <AppDefs.h>
#include <Message.h>
#include <PlatformTesting.h>
#include <Slider.h>
#include <TypeConstants.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

const char* const kFuzzTarget = "panel_messages";

namespace {

std::string Text(FuzzInput& in, size_t longest) {
    std::string text(in.U8() % (longest + 1), '\0');
    for (char& c : text)
        c = static_cast<char>(in.U8());
    return text;
}

// A message with the code and up to three fields of one to three items each.
void MakeMessage(FuzzInput& in, BMessage& message) {
    switch (in.U8() % 7) {
    case 0:
    case 1:
        message.what = kBandMovedMessage;
        break;
    case 2:
        message.what = kShowWindowMessage;
        break;
    case 3:
        message.what = B_QUIT_REQUESTED;
        break;
    case 4:
        message.what = 0;
        break;
    default:
        message.what = in.U32();
        break;
    }
    int fields = in.U8() % 4;
    for (int f = 0; f < fields; f++) {
        uint8_t pick = in.U8();
        std::string name = pick % 3 == 0 ? Text(in, 12) : "band_id";
        int items = 1 + in.U8() % 3;
        uint8_t type = in.U8();
        for (int i = 0; i < items; i++) {
            switch (type % 7) {
            case 0:
                message.AddInt8(name.c_str(), static_cast<int8>(in.U8()));
                break;
            case 1:
                message.AddInt32(name.c_str(), static_cast<int32>(in.U32()));
                break;
            case 2:
                message.AddInt64(name.c_str(), static_cast<int64>(in.U32()) << 16);
                break;
            case 3:
                message.AddBool(name.c_str(), in.U8() & 1);
                break;
            case 4:
                message.AddFloat(name.c_str(), static_cast<float>(in.U16()) - 100.0f);
                break;
            case 5:
                message.AddString(name.c_str(), Text(in, 16).c_str());
                break;
            default: { // raw bytes of any type code, B_INT8_TYPE of the wrong size included
                type_code code = in.U8() & 1 ? B_INT8_TYPE : in.U32();
                std::string bytes = Text(in, 8);
                message.AddData(name.c_str(), code, bytes.data(),
                                static_cast<ssize_t>(bytes.size()));
                break;
            }
            }
        }
    }
}

struct Panel {
    PPWindow* window = nullptr;

    void Open() {
        if (window)
            return;
        Check(PPWindow::RequestWindow(), "the registry's unit is not free without a window");
        // As PPWindow::CreateWindow builds it, but not yet shown: until 'ShoW' arrives
        // the window has no thread and this one delivers its messages.
        window = new PPWindow(BRect(374, 326, 649, 442), "Equalizer", B_FLOATING_WINDOW_LOOK,
                              B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
        Check(PPWindow::the_win.load() == window, "the window is not registered");
    }

    // Delivers the message as the window's thread would, holding the window's lock
    // while the window has a thread of its own.
    void Deliver(BMessage& message, BHandler* handler) {
        bool running = window->IsRunning();
        if (running)
            window->Lock();
        bool quits = message.what == B_QUIT_REQUESTED && handler == window;
        window->DispatchMessage(&message, handler);
        if (running)
            window->Unlock();
        if (quits)
            Gone();
    }

    // The window quits: at once without a thread, soon in its own thread otherwise.
    void Gone() {
        window = nullptr;
        // Until its thread has ended too, so that the input's allocations are all freed
        // by the time the leak checker looks.
        for (int wait = 0;
             wait < 100000 && (PPWindow::the_win.load() || platform_testing::LiveWindowThreads());
             wait++)
            wait < 100 ? std::this_thread::yield() : (void)snooze(20);
        Check(PPWindow::the_win.load() == nullptr, "the window did not go");
        Check(platform_testing::LiveWindowThreads() == 0, "the window's thread did not end");
        int32 units = 0;
        Check(get_sem_count(PPWindow::WindowSemaphore.load(), &units) == B_OK && units == 1,
              "the registry's unit did not come back");
    }
};

int8 Gain(int band) {
    return ThePrefs.gains[band].load();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PPWindow::CreateWinSemaphore(); // as the first plug-in object does
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    for (unsigned char band = 0; band < kBandCount; band++)
        ThePrefs.SetGain(band, 0);
    ThePrefs.PrefsChanged();

    // The window outlives the input unless the input closes it: building the window
    // and starting its thread for every input would slow the runs down a lot. Each
    // input starts with the sliders at 0, as the gains are.
    static Panel panel;
    if (panel.window) {
        bool running = panel.window->IsRunning();
        if (running)
            panel.window->Lock();
        for (BSlider* slider : panel.window->view->sliders)
            slider->SetValue(0);
        if (running)
            panel.window->Unlock();
    }
    while (!in.Empty()) {
        panel.Open();
        PPView* view = panel.window->view;
        uint8_t op = in.U8();
        int8 before[kBandCount];
        for (int i = 0; i < kBandCount; i++)
            before[i] = Gain(i);

        if (op % 4 == 0) { // the user moves a slider; the view hears of it only by message
            BSlider* slider = view->sliders[in.U8() % kBandCount];
            slider->SetValue(static_cast<int32>(in.U32()));
            Check(slider->Value() >= -99 && slider->Value() <= 99, "a slider left its limits");
            continue;
        }
        BMessage message;
        MakeMessage(in, message);
        BHandler* target = panel.window;
        if (op % 4 == 1)
            target = view;
        else if (op % 4 == 2)
            target = view->sliders[in.U8() % kBandCount];

        // A slider passes what it does not handle to its next handler, the view, as
        // every handler of the kit does.
        int8 band = -1;
        bool bandMessage = target != panel.window && message.what == kBandMovedMessage &&
                           message.FindInt8("band_id", 0, &band) == B_OK && band >= 0 &&
                           band < kBandCount;
        int32 value = bandMessage ? view->sliders[band]->Value() : 0;
        bool show = target == panel.window && message.what == kShowWindowMessage;
        PPWindow* window = panel.window;
        panel.Deliver(message, target);

        bool changed = ThePrefs.PrefsChanged();
        Check(changed == bandMessage, "the change flag does not match the message");
        for (int i = 0; i < kBandCount; i++) {
            int8 expected = bandMessage && i == band ? static_cast<int8>(value) : before[i];
            Check(Gain(i) == expected, "a gain changed that the message did not name");
            Check(Gain(i) >= -99 && Gain(i) <= 99, "a gain left -99 to 99");
        }
        if (show && panel.window) {
            window->Lock();
            Check(!window->IsHidden() && !window->IsMinimized(), "'ShoW' left the window hidden");
            window->Unlock();
        }
    }
    return 0;
}
