/*
 * Builds the complete Qt style sheet text for the application from one large template that holds
 * the light colours and five image placeholders. A call settles the theme and the image directory,
 * copies the template, swaps each placeholder for a quoted image URL, and then either returns the
 * light result or hands it on for the dark theme. The order of the replacements matters, because
 * one placeholder is the beginning of two others. No state is kept between calls and nothing is
 * applied to a widget here, so a change of theme or directory takes effect only when the caller
 * asks for a new sheet and sets it.
 */
#include "ui/style.h"

#include "ui/resource_paths.h"
#include "ui/theme.h"

#include <QDir>

namespace quorvane {

namespace {

// The light sheet. "@check", "@check_hover", "@check_disabled", "@arrow_down" and "@arrow_up"
// stand for the quoted image URLs.
const char* const LIGHT_SHEET = R"QSS(
/* ---- Global ---- */
QMainWindow, QDialog {
    background: #eef2f7;
}
QWidget {
    font-family: "-apple-system", "PingFang SC", "Microsoft YaHei", "Helvetica Neue", Arial, sans-serif;
    font-size: 12px;
    color: #1f2937;
}
QWidget#appTitleBar {
    background: #ffffff;
    border-bottom: 1px solid #dbe4f0;
}
QLabel#workspaceTitle {
    color: #0f172a;
    font-size: 15px;
    font-weight: 700;
}
QPushButton#themeToggleButton {
    min-width: 118px;
    height: 32px;
    padding: 0px 26px 0px 14px;
    background: #1677ff;
    border: 1px solid #1677ff;
    color: white;
    border-radius: 10px;
    font-size: 12px;
    font-weight: 700;
}
QPushButton#themeToggleButton:hover {
    background: #1d4ed8;
    border-color: #1d4ed8;
}
QPushButton#themeToggleButton:pressed {
    background: #1e40af;
    border-color: #1e40af;
}
QPushButton#themeToggleButton::menu-indicator {
    subcontrol-origin: padding;
    subcontrol-position: center right;
    right: 10px;
    image: none;
    width: 0px;
}
QMenu#themeMenu {
    background: #ffffff;
    border: 1px solid #dbe4f0;
    border-radius: 10px;
    padding: 6px;
}
QMenu#themeMenu::item {
    padding: 7px 26px 7px 28px;
    border-radius: 7px;
    color: #1f2937;
    background: transparent;
}
QMenu#themeMenu::item:selected {
    background: #e8f0fe;
    color: #1d4ed8;
}
QMenu#themeMenu::indicator {
    width: 14px;
    height: 14px;
    left: 8px;
}

/* ---- Navigation column ---- */
QFrame#navigationPanel {
    background: #ffffff;
    border-right: 1px solid #dbe4f0;
}
QLabel#navigationBrand {
    font-size: 19px;
    font-weight: 700;
    color: #0f172a;
    padding-left: 8px;
}
QLabel#navigationSubtitle {
    font-size: 12px;
    color: #64748b;
    padding-left: 8px;
}
QPushButton#navigationButton {
    background: transparent;
    border: none;
    border-radius: 10px;
    color: #475569;
    font-size: 13px;
    font-weight: 600;
    height: 48px;
    padding: 0px 16px;
    text-align: left;
}
QPushButton#navigationButton:hover {
    background: #f1f5f9;
    color: #1d4ed8;
}
QPushButton#navigationButton:checked {
    background: #e8f0fe;
    color: #1d4ed8;
}
QWidget#templateSubmenu {
    background: transparent;
}
QPushButton#templateSubButton {
    background: transparent;
    border: none;
    border-radius: 8px;
    color: #64748b;
    font-size: 12px;
    font-weight: 600;
    padding: 6px 12px 6px 28px;
    text-align: left;
}
QPushButton#templateSubButton:hover, QPushButton#templateSubButton[selected="true"] {
    background: #eaf2ff;
    color: #1d4ed8;
}
QLabel#navigationVersion {
    color: #94a3b8;
    font-size: 11px;
    padding-left: 8px;
}
QLabel#placeholderTitle {
    color: #0f172a;
    font-size: 18px;
    font-weight: 700;
}
QLabel#placeholderDescription {
    color: #64748b;
    font-size: 13px;
}
QLabel#placeholderStatus {
    color: #1d4ed8;
    background: #eaf2ff;
    border: 1px solid #d0def3;
    border-radius: 8px;
    padding: 4px 10px;
}

/* ---- Document merge page ---- */
QWidget#documentMergePage {
    background: #eef2f7;
}
QLabel#mergeHeaderIcon {
    background: #eaf2ff;
    color: #1d4ed8;
    border: 1px solid #d3e2f8;
    border-radius: 10px;
    font-size: 16px;
    font-weight: 800;
    min-width: 34px;
    min-height: 34px;
}
QLabel#mergeTitle {
    color: #0f172a;
    font-size: 18px;
    font-weight: 700;
}
QLabel#mergeSubtitle {
    color: #64748b;
    font-size: 12px;
}
QFrame#mergeCard {
    background: #ffffff;
    border: 1px solid #dbe4f0;
    border-radius: 14px;
}
QPushButton#mergeOutlineButton {
    background: #f8fbff;
    color: #1d4ed8;
    border: 1px solid #d6e4f5;
    padding: 5px 12px;
}
QPushButton#mergeOutlineButton:hover {
    background: #dbeafe;
    border-color: #bfdbfe;
}
QPushButton#mergeOutlineButton:disabled {
    background: #f3f4f6;
    color: #9ca3af;
    border-color: #e5e7eb;
}
QTableWidget#mergeFileTable {
    background: #ffffff;
    border: 1px solid #d8e1eb;
    border-radius: 12px;
    gridline-color: #edf2f7;
}
QTableWidget#mergeFileTable QHeaderView::section {
    background: #f8fafc;
    color: #475569;
    border: none;
    border-bottom: 1px solid #e2e8f0;
    padding: 8px 10px;
    font-weight: 600;
}
QTableWidget#mergeFileTable::item {
    padding: 4px 8px;
}
QTableWidget#mergeFileTable::item:selected {
    background: #eff6ff;
    color: #1d4ed8;
}
QPushButton#mergeTableButton {
    background: transparent;
    color: #2563eb;
    border: 1px solid #d6e4f5;
    border-radius: 6px;
    padding: 2px 8px;
    font-weight: 600;
}
QPushButton#mergeTableButton:hover {
    background: #eaf2ff;
}
QFrame#mergeDropArea {
    background: #f8fbff;
    border: 1.5px dashed #bfd3eb;
    border-radius: 12px;
}
QLabel#mergeDropHint {
    color: #64748b;
    font-size: 12px;
}
QTabWidget#mergeTabs::pane {
    border: 1px solid #dbe4f0;
    border-radius: 12px;
    background: #ffffff;
    top: -1px;
}
QTabWidget#mergeTabs QTabBar::tab {
    background: transparent;
    color: #475569;
    border: none;
    border-bottom: 3px solid transparent;
    padding: 8px 16px;
    font-size: 13px;
    font-weight: 700;
}
QTabWidget#mergeTabs QTabBar::tab:selected {
    color: #0f5bd8;
    border-bottom-color: #2563eb;
}
QTabWidget#mergeTabs QTabBar::tab:hover:!selected {
    color: #1e293b;
    border-bottom-color: #bfdbfe;
}
QLabel#mergeSectionTitle {
    color: #0f172a;
    font-size: 14px;
    font-weight: 700;
}
QLabel#mergePanelTitle {
    color: #1e293b;
    font-size: 13px;
    font-weight: 700;
}
QFrame#mergeInnerPanel, QFrame#mergeModeConfigPanel, QFrame#mergePageModePanel {
    background: #f8fbff;
    border: 1px solid #dbe4f0;
    border-radius: 10px;
}
QRadioButton#mergePageModeOption {
    color: #374151;
    spacing: 6px;
}
QLabel#mergeFieldLabel {
    color: #475569;
    font-size: 12px;
}
QComboBox#mergeCombo, QComboBox#mergeModeCombo, QLineEdit#mergeLine, QLineEdit#mergeVariableLine,
QLineEdit#mergeVariableInput, QSpinBox#mergeSpin, QDoubleSpinBox#mergeSpin, QDoubleSpinBox#mergeUnitInput,
QSpinBox#mergeUnitInput {
    border: 1.5px solid #dbe3ee;
    border-radius: 8px;
    background: #fbfdff;
    color: #1e293b;
}
QLabel#mergeUnitLabel {
    color: #64748b;
}
QWidget#documentMergePage QCheckBox {
    color: #374151;
}
QWidget#documentMergePage QComboBox:disabled {
    background: #f3f4f6;
    color: #9ca3af;
    border-color: #e5e7eb;
}
QLabel#mergeNote {
    background: #f8fbff;
    color: #64748b;
    border: 1px solid #dbe4f0;
    border-radius: 8px;
    padding: 6px 10px;
}
QPushButton#mergeResetButton, QPushButton#mergePreviewButton {
    background: #f8fbff;
    color: #1d4ed8;
    border: 1px solid #d6e4f5;
    padding: 6px 18px;
}
QPushButton#mergeResetButton:hover, QPushButton#mergePreviewButton:hover {
    background: #dbeafe;
    border-color: #bfdbfe;
}
QPushButton#mergeStartButton {
    background: #1d4ed8;
    color: white;
    border: 1px solid #1d4ed8;
    padding: 7px 26px;
    border-radius: 9px;
    font-size: 13px;
    font-weight: 700;
}
QPushButton#mergeStartButton:hover {
    background: #1e40af;
    border-color: #1e40af;
}
QPushButton#mergeStartButton:disabled {
    background: #d1d5db;
    border-color: #d1d5db;
    color: #9ca3af;
}
QPushButton#mergeCancelButton {
    background: transparent;
    color: #6b7280;
    border: 1px solid #d8e1eb;
    padding: 6px 18px;
}
QPushButton#mergeCancelButton:hover {
    background: #fef2f2;
    color: #ef4444;
    border-color: #fecaca;
}
QFrame#mergeStatusBar {
    background: rgba(255, 255, 255, 0.72);
    border-top: 1px solid #dbe4f0;
}

/* ---- Template apply page ---- */
QWidget#templateApplyPage {
    background: #eef2f7;
}
QLabel#templatePageTitle {
    color: #0f172a;
    font-size: 18px;
    font-weight: 700;
}
QLabel#templateMutedText, QLabel#templateHelpText {
    color: #64748b;
    font-size: 12px;
}
QLabel#templateStepMarker {
    background: #eaf2ff;
    color: #1d4ed8;
    border: 1px solid #d3e2f8;
    border-radius: 11px;
    min-width: 22px;
    min-height: 22px;
    font-weight: 700;
}
QLabel#templateStepMarker[active="true"] {
    background: #1d4ed8;
    color: white;
    border-color: #1d4ed8;
}
QFrame#templateStepLine {
    background: #dbe4f0;
    max-height: 2px;
}
QFrame#templateCard {
    background: #ffffff;
    border: 1px solid #dbe4f0;
    border-radius: 14px;
}
QLabel#templateColumnTitle, QLabel#templateImportTitle, QLabel#templateUploadTitle {
    color: #0f172a;
    font-size: 14px;
    font-weight: 700;
}
QLabel#templateFieldTitle, QLabel#templateFieldLabel {
    color: #475569;
    font-size: 12px;
    font-weight: 600;
}
QFrame#templateDropArea {
    background: #f8fbff;
    border: 1.5px dashed #bfd3eb;
    border-radius: 12px;
}
QLabel#templateDropHint {
    color: #64748b;
}
QPushButton#templateOutlineButton {
    background: #f8fbff;
    color: #1d4ed8;
    border: 1px solid #d6e4f5;
    padding: 5px 12px;
}
QPushButton#templateOutlineButton:hover {
    background: #dbeafe;
    border-color: #bfdbfe;
}
QFrame#templateFileRow {
    background: #fbfdff;
    border: 1px solid #dbe3ee;
    border-radius: 10px;
}
QLabel#templateFileBadge {
    background: #eaf2ff;
    color: #1d4ed8;
    border: 1px solid #d3e2f8;
    border-radius: 8px;
    font-weight: 800;
    min-width: 28px;
    min-height: 28px;
}
QLabel#templateFileName {
    color: #1e293b;
    font-weight: 600;
}
QLabel#templateFileSize {
    color: #64748b;
}
QLabel#templateFileCheck {
    color: #16a34a;
    font-weight: 700;
}
QPushButton#templateFileRemove {
    background: transparent;
    color: #64748b;
    border: none;
    padding: 2px 6px;
}
QPushButton#templateFileRemove:hover {
    color: #ef4444;
    background: #fef2f2;
}
QToolButton#templateTreeToggle {
    background: transparent;
    border: none;
    color: #475569;
}
QLabel#templateTreeBadge {
    background: #f1f5f9;
    color: #475569;
    border-radius: 6px;
    padding: 1px 6px;
}
QLabel#templateTreeText {
    color: #334155;
}
QPushButton#templatePrimaryButton {
    background: #1d4ed8;
    color: white;
    border: none;
    padding: 7px 22px;
    border-radius: 9px;
    font-weight: 700;
}
QPushButton#templatePrimaryButton:hover {
    background: #1e40af;
}
QPushButton#templateSubtleButton {
    background: transparent;
    color: #475569;
    border: 1px solid #d8e1eb;
    padding: 6px 14px;
}
QPushButton#templateSubtleButton:hover {
    background: #f1f5f9;
    color: #1d4ed8;
}
QTabWidget#templateTabs::pane {
    border: 1px solid #dbe4f0;
    border-radius: 12px;
    background: #ffffff;
}
QFrame#templateSettingsPanel {
    background: #ffffff;
    border: 1px solid #dbe4f0;
    border-radius: 12px;
}
QLabel#templatePanelTitle {
    color: #0f172a;
    font-size: 14px;
    font-weight: 700;
}
QLineEdit#templateHeaderFooterInput {
    min-width: 0px;
    max-width: 16000px;
}
QPushButton#templateFormatButton {
    background: #f8fbff;
    color: #475569;
    border: 1px solid #dbe3ee;
    border-radius: 7px;
    padding: 4px 10px;
    font-weight: 600;
}
QPushButton#templateFormatButton:checked {
    background: #eaf2ff;
    color: #1d4ed8;
    border-color: #93c5fd;
}
QFrame#templatePreview {
    background: #ffffff;
    border: 1px solid #dbe4f0;
    border-radius: 12px;
}
QLabel#templatePreviewTitle {
    color: #0f172a;
    font-weight: 700;
}
QLabel#templatePreviewLine {
    color: #475569;
}
QPushButton#templateExportAction, QPushButton#templatePreviewAction {
    background: #f8fbff;
    color: #1d4ed8;
    border: 1px solid #d6e4f5;
    padding: 6px 16px;
}
QPushButton#templateExportAction:hover, QPushButton#templatePreviewAction:hover {
    background: #dbeafe;
    border-color: #bfdbfe;
}
QPushButton#templateApplyAction {
    background: #1d4ed8;
    color: white;
    border: none;
    padding: 7px 22px;
    border-radius: 9px;
    font-weight: 700;
}
QPushButton#templateApplyAction:hover {
    background: #1e40af;
}

/* ---- Top header bar ---- */
QWidget#headerBar {
    background: #ffffff;
    border-bottom: 1px solid #dbe4f0;
}
QLabel#titleLabel {
    color: #0f172a;
    font-size: 18px;
    font-weight: 700;
}
QLabel#subtitleLabel {
    color: #64748b;
    font-size: 12px;
}
QLabel#versionBadge, QLabel#infoBadge {
    background: #eaf2ff;
    color: #1d4ed8;
    border: 1px solid #d3e2f8;
    border-radius: 9px;
    padding: 2px 8px;
    font-size: 11px;
    font-weight: 600;
}

/* ---- Cards ---- */
QFrame#card {
    background: rgba(255, 255, 255, 0.96);
    border: 1px solid #dbe4f0;
    border-radius: 14px;
    padding: 12px;
}
QFrame#sectionPanel {
    background: #ffffff;
    border: 1px solid #e1e7f0;
    border-radius: 12px;
}

/* ---- File list ---- */
QListWidget {
    background: #ffffff;
    border: 1px solid #d8e1eb;
    border-radius: 10px;
    padding: 4px;
    outline: 0;
}
QListWidget::item {
    padding: 6px 8px;
    border-radius: 6px;
    color: #1e293b;
}
QListWidget::item:hover {
    background: #f8fafc;
}
QListWidget::item:selected {
    background: #eff6ff;
    color: #1d4ed8;
}
QWidget#fileListWrapper {
    background: transparent;
}
QTableWidget#fileList {
    border-radius: 10px;
}
QTableWidget#fileList QHeaderView::section {
    padding: 6px 10px;
}
QTableWidget#fileList::item {
    padding: 2px 6px;
}

/* ---- Tables ---- */
QTableWidget {
    border: 1px solid #d8e1eb;
    border-radius: 14px;
    background: #ffffff;
    gridline-color: #edf2f7;
    outline: 0;
}
QTableWidget QHeaderView::section, QHeaderView::section {
    background: #f8fafc;
    border: none;
    border-bottom: 1px solid #e2e8f0;
    padding: 10px 14px;
    font-size: 12px;
    font-weight: 600;
    color: #475569;
}
QTableWidget::item {
    color: #1e293b;
}
QTableWidget::item:selected {
    background: #eff6ff;
    color: #1d4ed8;
}

/* ---- Buttons ---- */
QPushButton {
    background: #1d4ed8;
    color: white;
    border: none;
    border-radius: 8px;
    padding: 6px 14px;
    font-size: 12px;
    font-weight: 600;
}
QPushButton:hover, QPushButton:pressed {
    background: #1e40af;
}
QPushButton:disabled {
    background: #e2e8f0;
    color: #94a3b8;
}
QPushButton#btnAddFiles, QPushButton#btnAddFolder, QPushButton#btnClearFiles, QPushButton#btnOutputDir {
    background: #f8fbff;
    color: #1d4ed8;
    border: 1px solid #d6e4f5;
    padding: 5px 8px;
}
QPushButton#btnAddFiles:hover, QPushButton#btnAddFolder:hover, QPushButton#btnClearFiles:hover,
QPushButton#btnOutputDir:hover {
    background: #dbeafe;
    border-color: #bfdbfe;
}
QPushButton#btnAddFiles:pressed, QPushButton#btnAddFolder:pressed, QPushButton#btnClearFiles:pressed,
QPushButton#btnOutputDir:pressed {
    background: #2563eb;
    color: white;
}
QPushButton#btnAddFiles:disabled, QPushButton#btnAddFolder:disabled, QPushButton#btnClearFiles:disabled,
QPushButton#btnOutputDir:disabled {
    background: #f3f4f6;
    color: #9ca3af;
    border-color: #e5e7eb;
}
QPushButton#btnExecute {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2563eb, stop:1 #1d4ed8);
    font-size: 13px;
    font-weight: 700;
    padding: 7px 30px;
    border-radius: 9px;
    color: white;
}
QPushButton#btnExecute:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1d4ed8, stop:1 #1e40af);
}
QPushButton#btnExecute:pressed {
    background: #1e40af;
}
QPushButton#btnExecute:disabled {
    background: #d1d5db;
    color: #9ca3af;
}
QPushButton#btnPreview {
    background: #ffffff;
    color: #1d4ed8;
    border: 1.5px solid #d6e4f5;
    padding: 6px 20px;
}
QPushButton#btnPreview:hover {
    background: #dbeafe;
    border-color: #2563eb;
}
QPushButton#btnPreview:pressed {
    background: #2563eb;
    color: white;
}
QPushButton#btnPreview:disabled {
    background: #f3f4f6;
    color: #9ca3af;
}
QPushButton#btnCancel {
    background: transparent;
    color: #6b7280;
    border: 1px solid #d8e1eb;
    padding: 6px 20px;
}
QPushButton#btnCancel:hover {
    background: #fef2f2;
    color: #ef4444;
    border-color: #fecaca;
}
QPushButton#btnCancel:pressed {
    background: #ef4444;
    color: white;
}

/* ---- Inputs ---- */
QComboBox, QLineEdit {
    border: 1.5px solid #dbe3ee;
    border-radius: 8px;
    padding: 5px 9px;
    background: #fbfdff;
    min-width: 182px;
    max-width: 182px;
    color: #1e293b;
    font-size: 13px;
}
QSpinBox, QDoubleSpinBox {
    border: 1.5px solid #dbe3ee;
    border-radius: 8px;
    padding: 5px 32px 5px 9px;
    background: #fbfdff;
    min-width: 182px;
    max-width: 182px;
    color: #1e293b;
    font-size: 13px;
}
QComboBox:focus, QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus {
    border-color: #2563eb;
}
QComboBox:hover, QLineEdit:hover, QSpinBox:hover, QDoubleSpinBox:hover {
    border-color: #93a6bc;
}
QComboBox:disabled, QLineEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled {
    background: #f3f4f6;
    border-color: #e5e7eb;
    color: #9ca3af;
}
QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: center right;
    width: 22px;
    border: none;
}
QComboBox::down-arrow {
    image: @arrow_down;
    width: 12px;
    height: 12px;
}
QComboBox QAbstractItemView {
    background: #ffffff;
    border: 1px solid #dbe4f0;
    selection-background-color: #e8f0fe;
    selection-color: #1d4ed8;
    outline: 0;
}
QSpinBox::up-button, QDoubleSpinBox::up-button {
    subcontrol-origin: border;
    subcontrol-position: top right;
    width: 24px;
    border-left: 1px solid #e2e8f0;
    border-top-right-radius: 8px;
    background: #f8fafc;
}
QSpinBox::down-button, QDoubleSpinBox::down-button {
    subcontrol-origin: border;
    subcontrol-position: bottom right;
    width: 24px;
    border-left: 1px solid #e2e8f0;
    border-bottom-right-radius: 8px;
    background: #f8fafc;
}
QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover, QSpinBox::down-button:hover,
QDoubleSpinBox::down-button:hover {
    background: #eaf2ff;
}
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {
    image: @arrow_up;
    width: 10px;
    height: 10px;
}
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {
    image: @arrow_down;
    width: 10px;
    height: 10px;
}
/* The number-with-unit input lays its two boxes out itself: its boxes only
   get upper bounds here, so that they never push past the control. */
QDoubleSpinBox#unitValueSpin {
    min-width: -1px;
    max-width: -1px;
    /* A narrow box keeps its room for the number: just clear of the arrows. */
    padding: 5px 26px 5px 5px;
}
QComboBox#unitValueCombo {
    min-width: -1px;
    max-width: -1px;
}
/* The merge page's distance field: a number and its unit in a 260-px row.
   The unit box is 76 px with its padding and border; the number takes the
   rest. */
QWidget#mergeUnitInput QLineEdit {
    min-width: 0px;
    max-width: 260px;
}
QWidget#mergeUnitInput QComboBox {
    min-width: 55px;
    max-width: 55px;
}
/* Qt's own dialogs size their inputs to their layout. */
QFileDialog QComboBox, QFileDialog QLineEdit, QInputDialog QComboBox, QInputDialog QLineEdit,
QInputDialog QSpinBox, QInputDialog QDoubleSpinBox, QMessageBox QLineEdit {
    min-width: -1px;
    max-width: -1px;
}

/* ---- Check boxes ---- */
QCheckBox {
    spacing: 7px;
    color: #374151;
}
QCheckBox::indicator {
    width: 16px;
    height: 16px;
    border-radius: 4px;
    border: 2px solid #2563eb;
    background: white;
}
QCheckBox::indicator:hover {
    border-color: #1d4ed8;
}
QCheckBox::indicator:checked {
    image: @check;
}
QCheckBox::indicator:checked:hover {
    image: @check_hover;
}
QCheckBox::indicator:disabled {
    border-color: #d1d5db;
    background: #f3f4f6;
}
QCheckBox::indicator:checked:disabled {
    image: @check_disabled;
}
QCheckBox:disabled {
    color: #9ca3af;
}

/* ---- Progress bar ---- */
QProgressBar {
    border: none;
    border-radius: 4px;
    height: 6px;
    background: #e2e8f0;
    color: transparent;
}
QProgressBar::chunk {
    border-radius: 3px;
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2563eb, stop:1 #3b82f6);
}

/* ---- Tabs ---- */
QTabWidget#formatTabs::pane {
    border: 1px solid #dbe4f0;
    border-radius: 12px;
    background: #ffffff;
    top: -1px;
}
QTabWidget#formatTabs QTabBar::tab {
    background: transparent;
    border: none;
    border-bottom: 3px solid transparent;
    color: #475569;
    font-size: 13px;
    font-weight: 700;
    padding: 8px 14px;
    margin-right: 2px;
}
QTabWidget#formatTabs QTabBar::tab:selected {
    color: #0f5bd8;
    border-bottom-color: #2563eb;
}
QTabWidget#formatTabs QTabBar::tab:hover:!selected {
    color: #1e293b;
    border-bottom-color: #bfdbfe;
}
QTabWidget#secondaryTabs::pane {
    border: 1px solid #dbe4f0;
    border-radius: 10px;
    background: #ffffff;
}
QTabWidget#secondaryTabs QTabBar::tab {
    background: transparent;
    border: none;
    border-bottom: 2px solid transparent;
    color: #475569;
    font-size: 12px;
    font-weight: 700;
    padding: 6px 12px;
}
QTabWidget#secondaryTabs QTabBar::tab:selected {
    color: #0f5bd8;
    border-bottom-color: #2563eb;
}
QTabWidget::pane {
    border: 1px solid #dbe4f0;
    border-radius: 10px;
    background: #ffffff;
}
QTabBar::tab {
    background: #f8fafc;
    border: 1px solid transparent;
    border-radius: 10px;
    color: #64748b;
    font-size: 12px;
    font-weight: 600;
    padding: 6px 14px;
    margin: 2px;
}
QTabBar::tab:selected {
    color: #1d4ed8;
    background: #eaf2ff;
    border: 1px solid #d0def3;
}
QTabBar::tab:hover:!selected {
    color: #1e293b;
}

/* ---- Scroll areas and scroll bars ---- */
QScrollArea {
    background: transparent;
    border: none;
}
QScrollArea > QWidget > QWidget {
    background: transparent;
}
QScrollBar:vertical {
    background: transparent;
    width: 5px;
    margin: 0px;
}
QScrollBar:horizontal {
    background: transparent;
    height: 5px;
    margin: 0px;
}
QScrollBar::handle:vertical {
    background: #cbd5e1;
    border-radius: 3px;
    min-height: 30px;
}
QScrollBar::handle:horizontal {
    background: #cbd5e1;
    border-radius: 3px;
    min-width: 30px;
}
QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover {
    background: #94a3b8;
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0px;
    height: 0px;
    border: none;
    background: none;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: none;
}

/* ---- Labels and status text ---- */
QLabel {
    color: #1f2937;
    background: transparent;
}
QLabel#statusLabel {
    color: #475569;
    font-size: 12px;
}
QLabel#statusLabel[muted="true"] {
    color: #64748b;
    background: #f8fbff;
    border: 1px solid #dbe4f0;
    border-radius: 8px;
    padding: 4px 8px;
}
QLabel#statusLabel[role="footer"] {
    color: #475569;
    font-size: 12px;
    background: transparent;
    border: none;
}
QLabel#emptyFileLabel {
    color: #94a3b8;
    font-size: 12px;
}
QLabel#fileStatsLabel {
    color: #64748b;
    font-size: 11px;
}
QLabel#sectionTitle {
    color: #0f172a;
    font-size: 14px;
    font-weight: 700;
}
QLabel#sectionIcon {
    min-width: 26px;
    max-width: 26px;
    min-height: 26px;
    max-height: 26px;
    border-radius: 8px;
    font-size: 15px;
    font-weight: 800;
    color: #1d4ed8;
    background: #eaf2ff;
    border: 1px solid #d3e2f8;
}
QLabel#sectionIcon[badgeVariant="heading-icon"] {
    color: #1d4ed8;
    background: #eaf2ff;
    border-color: #d3e2f8;
}
QLabel#sectionIcon[badgeVariant="caption-icon"] {
    color: #0f766e;
    background: #e7f8f5;
    border-color: #bde8df;
    font-size: 14px;
}
QLabel#sectionDescription {
    color: #64748b;
    font-size: 12px;
}
QLabel[muted="true"] {
    color: #64748b;
}
QLabel#dropHint {
    color: #64748b;
    background: #f8fbff;
    border: 1.5px dashed #bfd3eb;
    border-radius: 10px;
    padding: 10px;
}
QWidget#statusBar {
    background: rgba(255, 255, 255, 0.72);
    border-top: 1px solid #dbe4f0;
    min-height: 48px;
}
QLabel[role="footer"] {
    color: #475569;
}
QLabel[status="warning"] {
    color: #b45309;
}
QLabel[status="success"] {
    color: #15803d;
}

/* ---- Template overview page ---- */
QWidget#templateDashboardPage {
    background: #eef2f7;
}
QFrame#templateDashboardCard {
    background: #ffffff;
    border: 1px solid #dbe4f0;
    border-radius: 14px;
}
QLabel#templateDashboardBadge {
    background: #eaf2ff;
    color: #1d4ed8;
    border: 1px solid #d3e2f8;
    border-radius: 10px;
    font-size: 16px;
    font-weight: 800;
    min-width: 34px;
    min-height: 34px;
}
QLabel#templateDashboardTitle {
    color: #0f172a;
    font-size: 18px;
    font-weight: 700;
}
QLabel#templateDashboardSubtitle {
    color: #64748b;
    font-size: 12px;
}
QPushButton#templateHelpButton {
    background: transparent;
    color: #2563eb;
    border: none;
    padding: 2px 6px;
}
QPushButton#templateHelpButton:hover {
    color: #1d4ed8;
    background: #eff6ff;
}
QLabel#templateBlockTitle {
    color: #0f172a;
    font-size: 14px;
    font-weight: 700;
}
QFrame#templateInfoBox, QFrame#templatePickerPanel {
    background: #f8fbff;
    border: 1px solid #dbe4f0;
    border-radius: 12px;
}
QLabel#templatePickerTitle {
    color: #1e293b;
    font-weight: 700;
}
QLineEdit#templatePathField {
    min-width: 0px;
    max-width: 16000px;
    background: #ffffff;
}
QPushButton#templateSelectButton {
    background: #1d4ed8;
    color: white;
    border: 1px solid #1d4ed8;
    padding: 6px 16px;
}
QPushButton#templateSelectButton:hover {
    background: #1e40af;
    border-color: #1e40af;
}
QLabel#templateInfoTitle {
    color: #0f172a;
    font-weight: 700;
}
QLabel#templateKey {
    color: #64748b;
}
QLabel#templateValue {
    color: #1e293b;
    font-weight: 600;
}
QLabel#templateTableHeader {
    background: #f8fafc;
    color: #475569;
    border: 1px solid #e2e8f0;
    border-radius: 6px;
    padding: 6px 10px;
    font-weight: 600;
}
QFrame#templateActionPanel {
    background: transparent;
}
QPushButton#templateApplySecondary {
    background: #f8fbff;
    color: #1d4ed8;
    border: 1px solid #d6e4f5;
    border-radius: 12px;
    padding: 10px 16px;
    text-align: left;
}
QPushButton#templateApplySecondary:hover {
    background: #dbeafe;
    border-color: #bfdbfe;
}
QPushButton#templateApplyPrimary {
    background: #1d4ed8;
    color: white;
    border: 1px solid #1d4ed8;
    border-radius: 12px;
    padding: 10px 16px;
    text-align: left;
}
QPushButton#templateApplyPrimary:hover {
    background: #1e40af;
    border-color: #1e40af;
}
QLabel#templateActionTitleSecondary {
    color: #1d4ed8;
    font-size: 13px;
    font-weight: 700;
}
QLabel#templateActionTitlePrimary {
    color: white;
    font-size: 13px;
    font-weight: 700;
}
QLabel#templateActionNotePrimary {
    color: #dbeafe;
    font-size: 11px;
}
QLabel#templateFooterNote {
    color: #94a3b8;
    font-size: 11px;
}
QSplitter::handle {
    background: #e2e8f0;
}
QSplitter::handle:horizontal {
    width: 1px;
}
QSplitter::handle:vertical {
    height: 1px;
}

/* ---- Message boxes ---- */
QMessageBox {
    background: #ffffff;
    border: 1px solid #dbe4f0;
    border-radius: 14px;
}
QMessageBox QLabel {
    color: #1e293b;
    font-size: 14px;
}
QMessageBox QPushButton {
    min-width: 90px;
    padding: 8px 28px;
    border-radius: 8px;
}
)QSS";

// Joins a directory and a file name into a url("...") value that can stand directly after "image:"
// in a rule. The directory must come with forward slashes and without a closing one, because the
// slash between the two parts is added here; get_stylesheet() prepares it that way. For example,
// "C:/app/res" and "arrow-up.svg" give url("C:/app/res/arrow-up.svg"). Only text is made: the file
// is not opened, so a wrong name does not show up at this point.
QString image_url(const QString& dir, const char* name)
{
    // The quotes keep a path with spaces or parentheses in one piece when Qt parses the sheet.
    // Both values go into a single arg() call, which fills the two markers in one pass. With two
    // chained calls, a directory such as "/data/%2" would have its own "%2" taken for the second
    // marker and replaced by the file name. The name is read as Latin-1, which suits the plain
    // ASCII names passed below.
    return QStringLiteral("url(\"%1/%2\")").arg(dir, QLatin1String(name));
}

}  // namespace

// Returns the finished sheet as a new string; neither argument is changed. An empty resource_dir
// means that the directory is looked up, while any other value is used as given apart from its
// slashes, with no test here that the images exist. The work runs in a fixed order: theme,
// directory, placeholders, then the dark additions. The whole text is rebuilt on each call, so a
// caller that needs it often may want to keep the result.
QString get_stylesheet(const QString& resource_dir, const QString& theme)
{
    // The theme is normalised once, and from here on only this result is used, both for the
    // comparison below and for the call at the end. Comparing the raw argument instead could let
    // the image choice and the colours follow different spellings of the same theme.
    const QString t = normalize_theme(theme);
    // This one flag decides both the image files and whether the dark steps run at all, so the two
    // cannot disagree. The comparison is exact and case-sensitive. Whatever normalize_theme()
    // returns other than "dark" takes the light path, so a further theme would need its own branch
    // here and at the return below.
    const bool dark = t == QLatin1String("dark");
    // A directory given by the caller wins, and the lookup runs only when the argument is empty.
    // The result is held in a local copy because the next steps edit it, while the parameter is a
    // const reference.
    QString dir = resource_dir.isEmpty() ? find_resource_dir() : resource_dir;
    // In a style sheet string the backslash starts an escape sequence, so a Windows path pasted in
    // unchanged would be misread. Qt accepts forward slashes in file paths on every platform,
    // Windows included. This has to come before the trimming below, which looks only for forward
    // slashes: "C:\app\res\" first becomes "C:/app/res/" and only then can lose its last
    // character.
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Removes closing slashes one at a time, since image_url() adds its own: "C:/app/res//"
    // becomes "C:/app/res/" and then "C:/app/res". A drive root such as "C:/" shrinks to "C:" and
    // gets its slash back when the file name is joined on. The size test stops the loop at one
    // character, so the root "/" is kept and does not turn into an empty string. An empty
    // directory skips the loop altogether.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);

    // Each call works on a fresh copy, so the template keeps its placeholders for the next one.
    // Rules in the template that name an object, such as QPushButton#btnExecute, beat the plain
    // QPushButton rule wherever they stand, because a more specific selector wins; between equally
    // specific rules the later one wins. Rules with a property test, such as [active="true"], are
    // matched when a widget is polished, so code that changes such a property on a visible widget
    // must have the style applied again.
    QString sheet = QString::fromUtf8(LIGHT_SHEET);
    // The tick is computed before the replacements because it can be needed twice: for "@check" in
    // both themes and for "@check_hover" in the dark one. The dark and light variants differ in
    // file type as well as in name, so the whole file name is chosen here and not just a suffix.
    const QString check = image_url(dir, dark ? "checkmark-dark.svg" : "checkmark.png");
    // The longer names must be replaced before the bare "@check", which is their first part. If
    // "@check" went first, "@check_hover" would turn into a finished URL followed by a stray
    // "_hover", and this call would then find nothing to replace. In the dark theme the hover rule
    // gets the same picture as the normal checked state, so the tick does not change under the
    // mouse; the light theme has a separate hover picture.
    sheet.replace(QStringLiteral("@check_hover"), dark ? check : image_url(dir, "checkmark_hover.png"));
    // This also has to run before the bare "@check", for the same reason, while its order relative
    // to the hover replacement does not matter. The disabled tick is the same file in both themes,
    // so a change to that picture shows in the light and the dark sheet alike.
    sheet.replace(QStringLiteral("@check_disabled"), image_url(dir, "checkmark-disabled.svg"));
    // With the two longer names gone, the only match left is the one in the
    // QCheckBox::indicator:checked rule. A new placeholder that begins with "@check" would have to
    // be replaced above this line. A placeholder that is added to the template but not replaced
    // here would reach Qt as literal text, where it is not a valid image value.
    sheet.replace(QStringLiteral("@check"), check);
    // One call fills two places, since replace() changes every occurrence: the arrow of the combo
    // boxes, drawn at 12 by 12 pixels, and the down arrow of the spin boxes, drawn at 10 by 10.
    // The size comes from each rule and not from the file, so a new picture should look right at
    // both sizes.
    sheet.replace(QStringLiteral("@arrow_down"), image_url(dir, dark ? "arrow-down-dark.svg" : "arrow-down.svg"));
    // The two arrow names share only "@arrow_", and neither is the beginning of the other, so
    // these two lines could be swapped without harm. The up arrow is used in a single rule, the
    // one for the spin boxes. Combo boxes have no up arrow.
    sheet.replace(QStringLiteral("@arrow_up"), image_url(dir, dark ? "arrow-up-dark.svg" : "arrow-up.svg"));
    // The light sheet is complete once the placeholders are filled, because the template already
    // carries the light colours. It is returned as it stands, and neither of the two functions
    // below is called for it.
    if (!dark)
        return sheet;
    // The sheet is passed on with its image URLs already in place, so themed_stylesheet() sees
    // finished rules and no placeholders. The override text comes last on purpose of the cascade:
    // where two rules are equally specific, the later one wins, so it can replace a setting from
    // the text before it, but a more specific earlier rule still holds. No replacement runs after
    // this point, so the override text must arrive with complete URLs, which is why it is given
    // the cleaned directory.
    return themed_stylesheet(sheet, t) + dark_override_stylesheet(dir);
}

}  // namespace quorvane
