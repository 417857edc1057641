/* Tessellink's skin: a calm, flat look for the main window.
 *
 * The program applies this file as a Qt style sheet when it finds it as x/o.cjs in its
 * own folder; without it the window keeps the system's look. The window's background is
 * left alone: it follows the system's button-face colour.
 */

QWidget {
    color: #1f2933;
}

QPushButton {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffffff, stop: 1 #e4e8ee);
    border: 1px solid #9aa5b1;
    border-radius: 4px;
    padding: 2px 4px;
}

QPushButton:hover {
    border-color: #2f6fde;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffffff, stop: 1 #dce8fb);
}

QPushButton:pressed {
    background-color: #cfdcf3;
}

QPushButton:focus {
    border-color: #2f6fde;
}

QGroupBox {
    border: 1px solid #b8c2cc;
    border-radius: 5px;
    margin-top: 8px;
}

QGroupBox::title {
    subcontrol-origin: margin;
    left: 8px;
    padding: 0 4px;
}

QTreeView {
    background-color: #ffffff;
    alternate-background-color: #f5f7fa;
    border: 1px solid #9aa5b1;
    border-radius: 3px;
    selection-background-color: #2f6fde;
    selection-color: #ffffff;
}

QHeaderView::section {
    background-color: #e4e8ee;
    border: none;
    border-bottom: 1px solid #b8c2cc;
    padding: 3px 6px;
}

QLineEdit {
    background-color: #ffffff;
    border: 1px solid #9aa5b1;
    border-radius: 3px;
    padding: 1px 4px;
    selection-background-color: #2f6fde;
}

QLineEdit:focus {
    border-color: #2f6fde;
}

QProgressBar {
    background-color: #f5f7fa;
    border: 1px solid #9aa5b1;
    border-radius: 4px;
    text-align: center;
}

QProgressBar::chunk {
    background-color: #8db6f5;
    border-radius: 3px;
}
