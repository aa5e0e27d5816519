#pragma once

// Whether the application is the active one (its window has the focus): new mail is announced
// differently while the user looks at it.
namespace corvella::app {

class AppActivity {
public:
    virtual ~AppActivity() = default;
    virtual bool isActive() const = 0;
};

// QGuiApplication's application state; false without a QGuiApplication.
class GuiAppActivity : public AppActivity {
public:
    bool isActive() const override;
};

} // namespace corvella::app
