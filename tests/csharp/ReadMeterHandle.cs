// SPDX-License-Identifier: MIT
// A C# host of the companion library, written as for Windows: P/Invoke into
// libacidcom-1.dll, cdecl on both widths, its sized structs declared once
// with fixed-width fields (the same layout on every platform). It opens the
// meter that COM2 stands for, reads its three channels in one call, asks
// whether the meter is well, and reads a channel that is none.
using System;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Text;

static class ReadMeterHandle
{
    const string Companion = "libacidcom-1.dll";

    [StructLayout(LayoutKind.Sequential)]
    struct MeterReading
    {
        public uint Size;
        public int Status;
        public double Value;
        public long Holder;
        public uint ElapsedMs;
        public int LateDropped;
        public int Channel;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 12)] public byte[] Reply;
        public int Decimals;
    }

    [StructLayout(LayoutKind.Sequential)]
    struct MeterDiagnosis
    {
        public uint Size;
        public int Cause;
        public int Channel;
        public int Late;
        public ulong ReplyBytes;
        public int HolderCount;
        public int Status;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public long[] Holders;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 256)] public byte[] Device;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 64)] public byte[] Reply;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 256)] public byte[] HolderNames;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 768)] public byte[] Reason;
    }

    [DllImport(Companion, CallingConvention = CallingConvention.Cdecl)]
    static extern uint acidcom_version_number();

    [DllImport(Companion, CallingConvention = CallingConvention.Cdecl)]
    static extern IntPtr acidcom_open(byte[] device);

    [DllImport(Companion, CallingConvention = CallingConvention.Cdecl)]
    static extern void acidcom_close(IntPtr meter);

    [DllImport(Companion, CallingConvention = CallingConvention.Cdecl)]
    static extern int acidcom_meter_read(IntPtr meter, int channel, int timeoutMs, ref MeterReading reading);

    [DllImport(Companion, CallingConvention = CallingConvention.Cdecl)]
    static extern int acidcom_meter_read_all(IntPtr meter, int timeoutMs, [In, Out] MeterReading[] readings);

    [DllImport(Companion, CallingConvention = CallingConvention.Cdecl)]
    static extern int acidcom_meter_diagnose(IntPtr meter, int channel, IntPtr reading, int timeoutMs,
                                             ref MeterDiagnosis diagnosis);

    [DllImport(Companion, CallingConvention = CallingConvention.Cdecl)]
    static extern IntPtr acidcom_status_name(int status);

    [DllImport(Companion, CallingConvention = CallingConvention.Cdecl)]
    static extern IntPtr acidcom_cause_name(int cause);

    static string Name(IntPtr text)
    {
        return Marshal.PtrToStringAnsi(text);
    }

    static MeterReading NewReading()
    {
        return new MeterReading { Size = (uint)Marshal.SizeOf(typeof(MeterReading)), Reply = new byte[12] };
    }

    static string Shown(double value)
    {
        return value.ToString(CultureInfo.InvariantCulture); // -777: no value
    }

    static void Main()
    {
        Console.OutputEncoding = new UTF8Encoding(false);
        Console.WriteLine("version {0:X6}, structs of {1} and {2} bytes", acidcom_version_number(),
                          Marshal.SizeOf(typeof(MeterReading)), Marshal.SizeOf(typeof(MeterDiagnosis)));
        IntPtr meter = acidcom_open(Encoding.UTF8.GetBytes("COM2\0"));
        MeterReading[] all = { NewReading(), NewReading(), NewReading() };
        Console.WriteLine("read_all {0}", Name(acidcom_status_name(acidcom_meter_read_all(meter, 1000, all))));
        foreach (MeterReading reading in all)
            Console.WriteLine("channel {0}: {1} ({2} decimals)", reading.Channel, Shown(reading.Value), reading.Decimals);
        MeterDiagnosis diagnosis = new MeterDiagnosis { Size = (uint)Marshal.SizeOf(typeof(MeterDiagnosis)) };
        acidcom_meter_diagnose(meter, 0, IntPtr.Zero, 1000, ref diagnosis);
        Console.WriteLine("the meter is {0}", Name(acidcom_cause_name(diagnosis.Cause)));
        MeterReading none = NewReading();
        Console.WriteLine("channel 7: {0}", Name(acidcom_status_name(acidcom_meter_read(meter, 7, 0, ref none))));
        acidcom_close(meter);
    }
}
