import QtQuick
import QtTest
import Corvella

TestCase {
    name: "AppModel"

    SignalSpy { id: phaseSpy; target: AppModel; signalName: "phaseChanged" }
    SignalSpy { id: noticeSpy; target: AppModel; signalName: "noticeChanged" }

    function test_phaseAndNoticeChangeOncePerRealChange() {
        compare(AppModel.phase, AppModel.Starting)
        AppModel.start()
        tryCompare(AppModel, "phase", AppModel.Ready, 10000)
        compare(phaseSpy.count, 1)
        AppModel.start()
        compare(phaseSpy.count, 1)
        verify(AppModel.conversations.rowCount() > 0)

        AppModel.notice = { text: "Arquivada.", isError: false }
        AppModel.notice = { text: "Arquivada.", isError: false }
        compare(noticeSpy.count, 1)
        compare(AppModel.notice.text, "Arquivada.")
        AppModel.notice = { text: "Arquivada.", isError: true }
        compare(noticeSpy.count, 2)
        AppModel.clearNotice()
        AppModel.clearNotice()
        compare(noticeSpy.count, 3)
        compare(AppModel.notice, undefined)
    }
}
