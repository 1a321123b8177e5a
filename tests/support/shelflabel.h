#pragma once

// A shelf label bound to the dataset ARTICULOS: one label per row, its
// NOMBRE and PRECIO.
inline constexpr char ShelfLabelTemplate[] = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3">
  <Datasets><item DataSetName="ARTICULOS"/></Datasets>
  <TfrxReportPage Name="Page1" PaperWidth="60" PaperHeight="40">
    <TfrxMasterData Name="MasterData1" Height="100" Width="200" DataSetName="ARTICULOS" RowCount="0">
      <TfrxMemoView Name="Memo1" Width="200" Height="20" Text="[NOMBRE] [PRECIO]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)";
