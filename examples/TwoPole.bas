Attribute VB_Name = "TwoPole"
' TwoPole.bas -- the twopole filters in Excel (and any VBA host, or VB6).
'
' Import this module into a workbook (Visual Basic editor: File, Import File)
' and use the two worksheet functions on a column of prices, oldest first:
'
'   =SUPERSMOOTHER(B2:B2529, 20)      =HIGHPASS(B2:B2529, 48)
'
' Each returns a column as long as its input (Excel 365 spills it; older
' versions enter it over the output cells with Ctrl+Shift+Enter).  A cell
' that is empty or holds anything but a number (text, TRUE, an error) gives
' #VALUE!, a number beyond the range of Single gives #NUM!, and a DLL missing
' from the workbook's folder gives #REF!.
'
' Which DLL.  32-bit Office can only call stdcall routines through Declare,
' so it uses twopole_stdcall.dll (in the archive's x86 folder), which has the
' same two routines and gives the same bits as twopole.dll.  64-bit Office
' uses the plain twopole.dll from the x64 folder: x64 has one calling
' convention.  Keep the DLL in the workbook's folder: the module loads it
' from there by its full path before the first call, so that the Declares
' below find it loaded and Windows never looks for it in the current folder
' or on PATH, where anyone could leave a DLL of that name.
'
' Arrays go to the routines by their first element: ByRef ... As Single
' passes the address of that element, and the routine reads (and writes)
' `count` Singles from there.  Both arrays must hold at least `count`
' elements; the routines do not check.
Option Explicit

#If Win64 Then
Private Declare PtrSafe Sub TwoPoleHighpass Lib "twopole.dll" Alias "Highpass" _
    (ByRef inputFirst As Single, ByVal period As Long, ByVal count As Long, ByRef outputFirst As Single)
Private Declare PtrSafe Sub TwoPoleSuperSmoother Lib "twopole.dll" Alias "SuperSmoother" _
    (ByRef inputFirst As Single, ByVal period As Long, ByVal count As Long, ByRef outputFirst As Single)
#Else
Private Declare Sub TwoPoleHighpass Lib "twopole_stdcall.dll" Alias "Highpass" _
    (ByRef inputFirst As Single, ByVal period As Long, ByVal count As Long, ByRef outputFirst As Single)
Private Declare Sub TwoPoleSuperSmoother Lib "twopole_stdcall.dll" Alias "SuperSmoother" _
    (ByRef inputFirst As Single, ByVal period As Long, ByVal count As Long, ByRef outputFirst As Single)
#End If

#If Win64 Then
Private Declare PtrSafe Function LoadLibraryExW Lib "kernel32" _
    (ByVal fileName As LongPtr, ByVal reserved As LongPtr, ByVal flags As Long) As LongPtr
Private Const TwoPoleDll As String = "twopole.dll"
Private loadedModule As LongPtr
#Else
Private Declare Function LoadLibraryExW Lib "kernel32" _
    (ByVal fileName As Long, ByVal reserved As Long, ByVal flags As Long) As Long
Private Const TwoPoleDll As String = "twopole_stdcall.dll"
Private loadedModule As Long
#End If
' LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR Or LOAD_LIBRARY_SEARCH_SYSTEM32: the DLL's
' own dependencies, too, come only from its folder and the system folder.
Private Const SearchDllFolderAndSystem32 As Long = &H900

' Loads the DLL by its full path, once; False if it is not in the workbook's folder.
Private Function LoadedFromWorkbookFolder() As Boolean
    Dim path As String
    If loadedModule = 0 Then
        path = ThisWorkbook.Path & "\" & TwoPoleDll
        loadedModule = LoadLibraryExW(StrPtr(path), 0, SearchDllFolderAndSystem32)
    End If
    LoadedFromWorkbookFolder = loadedModule <> 0
End Function

' Keeps the swings shorter than `period` bars, without level or trend.
Public Function HIGHPASS(prices As Range, ByVal period As Long) As Variant
    HIGHPASS = FilterColumn(prices, period, True)
End Function

' Smooths, keeping the swings longer than `period` bars.
Public Function SUPERSMOOTHER(prices As Range, ByVal period As Long) As Variant
    SUPERSMOOTHER = FilterColumn(prices, period, False)
End Function

' Reads the cells into Singles, filters them in one call, and returns the
' outputs as a column.
Private Function FilterColumn(prices As Range, ByVal period As Long, ByVal useHighpass As Boolean) As Variant
    Dim count As Long, i As Long
    Dim cell As Variant
    If Not LoadedFromWorkbookFolder() Then
        FilterColumn = CVErr(xlErrRef)
        Exit Function
    End If
    count = prices.Cells.count
    Dim inputs() As Single, outputs() As Single, result() As Variant
    ReDim inputs(0 To count - 1)
    ReDim outputs(0 To count - 1)
    ReDim result(1 To count, 1 To 1)
    For i = 0 To count - 1
        cell = prices.Cells(i + 1).Value2
        If VarType(cell) <> vbDouble Then
            FilterColumn = CVErr(xlErrValue)
            Exit Function
        End If
        If Abs(CDbl(cell)) > 3.40282346638529E+38 Then
            FilterColumn = CVErr(xlErrNum)
            Exit Function
        End If
        inputs(i) = CSng(cell)
    Next i

    If useHighpass Then
        TwoPoleHighpass inputs(0), period, count, outputs(0)
    Else
        TwoPoleSuperSmoother inputs(0), period, count, outputs(0)
    End If

    For i = 0 To count - 1
        result(i + 1, 1) = CDbl(outputs(i))
    Next i
    FilterColumn = result
End Function

' The same from a macro, on arrays of Singles: filters prices(first ...
' last) into smoothed(), which it sizes to match.
Public Sub SmoothPrices(prices() As Single, ByVal period As Long, smoothed() As Single)
    Dim first As Long, count As Long
    If Not LoadedFromWorkbookFolder() Then
        Err.Raise vbObjectError + 1, "TwoPole", TwoPoleDll & " is not in the folder of " & ThisWorkbook.Name
    End If
    first = LBound(prices)
    count = UBound(prices) - first + 1
    ReDim smoothed(first To UBound(prices))
    TwoPoleSuperSmoother prices(first), period, count, smoothed(first)
End Sub
