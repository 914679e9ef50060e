#pragma once

#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/tbitmap.h"
#include "tcustomjpegimage.h"
#include "tslider.h"
#include "widgets/clicktracker.h"
#include "widgets/dispatchguard.h"
#include "widgets/tbutton.h"
#include "widgets/timage.h"
#include "widgets/tlabel.h"
#include "widgets/topendialog.h"
#include "widgets/tpanel.h"

class QTimer;
class TMainForm;

// The state the window's handlers share. All of it belongs to the one main window.
namespace korvitaUnit {

extern TMainForm* MainForm;

extern std::int32_t PanoOffset;      // panorama view's column offset into the source picture
extern std::int32_t ViewMode;        // 0 flat, 1 panorama, -1 and -2 while a load is settling
extern std::int32_t ScrollSpeed;     // pixels per tick, signed
extern std::int32_t ImageHeight;     // natural height of the picture, one less when square
extern std::int32_t ImageWidth;      // natural width of the picture
extern std::int32_t FreshLoad;       // 1 from a load until the first carousel tick
extern std::int32_t ViewStride;      // pixels from one row of the panorama view to the next
extern std::uint32_t* ViewPixels;    // row 0 of the panorama view's bitmap
extern std::int32_t SourceStride;    // pixels from one row of the panorama's source to the next
extern std::uint32_t* SourcePixels;  // row 0 of img1's picture as shown, 32 bits per pixel

}  // namespace korvitaUnit

enum TBorderStyle { bsSizeable, bsNone };

// A drop of files on the window, as its handler sees it.
struct TWMDropFiles {
  // One entry per dropped item, in the drop's order, as the file system spells it; empty when
  // the item carries no name.
  std::vector<std::string> Names;
  // Releases the drop; called exactly once, also when loading a name fails. Empty when the
  // drop was released before the message was handled.
  std::function<void()> Finish;
  int Result = 0;
};

// The viewer's main window. Its Width() and Height() are the outer size, frame included, in
// every rule of its handlers; QWidget's width() and height() are the client size. Handlers are
// public so that they can be driven directly. The code lives in one file per concern:
// korvitaunit.cpp holds the shared state, start-up, the outer size and the event plumbing,
// formconstruction.cpp the components and the routing of their events; the handlers' files are
// named below.
class TMainForm : public QWidget {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // The components, in the order they are declared.
  TPanel* Panelbild = nullptr;
  TJPEGImage* img1 = nullptr;
  TJPEGImage* img2 = nullptr;
  QTimer* Timermove = nullptr;
  TPanel* Panel1 = nullptr;
  TButton* ButtonPano = nullptr;
  TButton* Buttonfullscreen = nullptr;
  QTimer* TimerPano = nullptr;
  TImage* imgpan = nullptr;
  TButton* Buttonstop = nullptr;
  TSlider* SlideAngle = nullptr;
  TSlider* slidespeed = nullptr;
  TSlider* SlideStretch = nullptr;
  TPanel* Panel2 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TPanel* Panel3 = nullptr;
  TPanel* Panel4 = nullptr;
  TPanel* Panel5 = nullptr;
  TButton* Buttonmenu = nullptr;
  TButton* Buttonquit = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TButton* Buttoncolor = nullptr;
  TButton* Buttonhelp = nullptr;
  TPanel* Panelhelp = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;
  TLabel* Label7 = nullptr;
  TLabel* Label8 = nullptr;
  TLabel* Label9 = nullptr;
  TLabel* Label10 = nullptr;
  TLabel* Label11 = nullptr;
  TLabel* Label12 = nullptr;
  TLabel* Label13 = nullptr;
  TLabel* Label14 = nullptr;
  TLabel* Label15 = nullptr;
  TImage* Image1 = nullptr;
  TLabel* Label16 = nullptr;
  TButton* Buttonclosehelp = nullptr;

  // W and H of every rule: the OUTER size, frame and title bar included while the window has
  // them. Not QWidget::width() and height(), which differ only in case and give the client
  // size, smaller by the frame.
  int Width() const;
  int Height() const;
  QSize OuterSize() const;
  // Gives the window this outer size; a frame that the window system adds later is taken
  // into account once, when it arrives.
  void SetOuterSize(int width, int height);
  // Centres the outer frame on the window's screen; an offset that would be negative is 0. A
  // window in full screen or maximised stays where it is: moving it would end that state.
  void CentreOnScreen();
  TBorderStyle BorderStyle() const { return borderStyle_; }

  // Handlers. Start-up and the input that changes nothing: korvitaunit.cpp.
  void FormCreate(QObject* Sender);
  void FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
  void FormMouseMove(QObject* Sender, int X, int Y);
  // Loading and fitting: loading.cpp.
  void FormResize(QObject* Sender);
  void PanelbildClick(QObject* Sender);
  void WMDropFiles(TWMDropFiles& Message);
  void img1Progress(QObject* Sender);
  // Window commands: windowcommands.cpp.
  void ButtonfullscreenClick(QObject* Sender);
  void ButtonmenuClick(QObject* Sender);
  void ButtonhelpClick(QObject* Sender);
  void ButtonclosehelpClick(QObject* Sender);
  void ButtonquitClick(QObject* Sender);
  void ButtoncolorClick(QObject* Sender);
  // The carousel: carousel.cpp.
  void TimermoveTimer(QObject* Sender);
  void slidespeedChange(QObject* Sender);
  void ButtonstopClick(QObject* Sender);
  // Switching the panorama view: panoramaswitch.cpp.
  void ButtonPanoClick(QObject* Sender);
  void SlideAngleChange(QObject* Sender);
  void SlideStretchChange(QObject* Sender);
  // The panorama view: panoramaview.cpp.
  void TimerPanoTimer(QObject* Sender);

  // The panorama's source: img1's picture as img1 showed it when the buffers were last
  // prepared, 32 bits per pixel, rows bottom-up. SourcePixels points into it; img1's own
  // picture is never changed for the panorama.
  const TBitmap& SourceBuffer() const { return sourceBuffer_; }

  // The steps shared by both ways of loading, and the one sizing rule (loading.cpp).
  void LoadPreparation();
  void LoadCompletion();
  void FitToWindow();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The carousel and the panorama switch (carousel.cpp, panoramaswitch.cpp).
  void FinishFreshLoad();
  void SwitchPanoramaOn();
  void SwitchPanoramaOff();
  bool PanoramaShown() const;
  // Makes the view and source buffers img1's size and points the four shared values at them.
  void PreparePanoramaBuffers();
  // The buffers made anew and the view drawn into them at once, PanoOffset kept.
  void PreparePanoramaView();
  // The panorama view (panoramaview.cpp): turned by `speed` from `offset` and drawn, or drawn
  // where it stands without touching PanoOffset.
  void DrawPanorama(std::int32_t speed, std::int32_t& offset);
  void DrawPanoramaInPlace();
  TBitmap sourceBuffer_;  // the panorama's source, see SourceBuffer()

  void CreateComponents();
  void CreateMenuBar();
  void CreateHelpPanel();
  void RouteEvents();
  void LoadDroppedName(const std::string& name);
  void ShowNaturalSize();
  void ShowSpeedSlider(bool shown);
  // True when the fitted picture overflows the window along its scrolling direction, or the
  // panorama view is on: then the speed slider is shown and the speed applies.
  bool PictureScrolls() const;
  // Runs a handler that the window system called, as one dispatch of dispatchLevels_: an
  // exception leaving it is shown right here and never unwinds through the toolkit's frames,
  // unless the handler runs nested inside another one, which it then ends too.
  void Dispatch(const std::function<void()>& handler);
  QSize FrameExtra() const;
  // Keeps the outer size asked for and the layout in step with what the window system did.
  void FollowWindowSystem();
  // Runs the resize handler for the outer size the window has now.
  void RelayOut();

  TBorderStyle borderStyle_ = bsSizeable;
  std::optional<QSize> pendingOuter_;  // outer size to apply again once the frame is known
  QSize appliedExtra_;                 // frame size the pending outer size was applied with
  bool centrePending_ = false;
  std::optional<QRect> fullScreenTarget_;  // the screen, until full screen has covered it
  QSize laidOutFor_;                       // the outer size the resize handler last ran with
  ClickTracker click_;
  DispatchLevels dispatchLevels_;
};

// The longest dropped name the viewer opens; a longer one fails like a file that cannot be
// opened rather than being cut to another name.
inline constexpr int kMaxDroppedNameLength = 259;
