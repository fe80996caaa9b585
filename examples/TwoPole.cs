// Calling the library from C#.  CallingConvention.Cdecl is required: on
// 32-bit .NET the default for DllImport is stdcall, and calling these cdecl
// routines as stdcall corrupts the stack.
using System;
using System.Runtime.InteropServices;

// On Windows, twopole.dll is looked for beside this program and in the system
// folder only: never in the current folder or on PATH, where anyone could
// leave a DLL of that name.
[assembly: DefaultDllImportSearchPaths(DllImportSearchPath.AssemblyDirectory | DllImportSearchPath.System32)]

static class TwoPole
{
    [DllImport("twopole.dll", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    public static extern void Highpass(float[] input, int period, int count, [Out] float[] output);

    [DllImport("twopole.dll", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    public static extern void SuperSmoother(float[] input, int period, int count, [Out] float[] output);
}

static class Example
{
    static void Main()
    {
        float[] prices = { 100.0f, 100.5f, 101.25f, 100.75f, 99.5f, 98.75f, 99.25f, 100.5f };
        float[] smoothed = new float[prices.Length];
        TwoPole.SuperSmoother(prices, 10, prices.Length, smoothed);
        Console.WriteLine("SuperSmoother(10) of the last price: " + smoothed[prices.Length - 1].ToString("R"));
    }
}
